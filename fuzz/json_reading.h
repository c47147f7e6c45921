// The JSON that appform --json writes, read back by a real parser. Built into a library of
// its own, without the fuzzer's coverage instrumentation: the parser is the oracle here,
// not what is fuzzed, and its instrumented comparisons would cost most of a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct ApplicationJson {
  std::string file;
  std::vector<std::string> answers;
  std::vector<std::string> labels;
};

// The objects of the array that text holds, each with a string "file" and string arrays
// "answers" and "labels"; nullopt when text is not such JSON.
std::optional<std::vector<ApplicationJson>> ReadApplicationsJson(std::string_view text);

}  // namespace fuzz
