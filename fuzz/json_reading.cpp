/*
 * Parses the text into a JSON tree, then copies it out object by object; one element of the wrong
 * shape rejects the whole text, so no partial list is returned.
 */
#include "fuzz/json_reading.h"

#include <nlohmann/json.hpp>

namespace fuzz {
namespace {

std::optional<std::vector<std::string>> Strings(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  // An empty array passes and gives an empty vector, not nullopt.
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const nlohmann::json& v : *it) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::optional<std::vector<ApplicationJson>> ReadApplicationsJson(std::string_view text) {
  // With exceptions turned off by the false, malformed text yields a discarded value instead of a
  // throw.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<ApplicationJson> out;
  for (const nlohmann::json& object : json) {
    if (!object.is_object()) return std::nullopt;
    const auto file = object.find("file");
    if (file == object.end() || !file->is_string()) return std::nullopt;
    auto answers = Strings(object, "answers");
    auto labels = Strings(object, "labels");
    if (!answers || !labels) return std::nullopt;
    out.push_back({file->get<std::string>(), std::move(*answers), std::move(*labels)});
  }
  return out;
}

}  // namespace fuzz
