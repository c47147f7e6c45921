// The --print and --json writers over any applications: one to three, each a name and
// nineteen answers of any bytes (as a record can hold, at most 126 each). The text must be
// valid UTF-8 without a raw control character, naming every file and every label; the JSON
// must parse, with the name, the labels and every answer as given (answers decoded from
// code page 437, control bytes as their own code).
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/host/application_export.h"
#include "fuzz/json_reading.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : d_(reinterpret_cast<const char*>(data)), n_(size) {}
  // A length byte (taken modulo max + 1), then that many bytes or what is left.
  std::string Field(size_t max) {
    if (at_ >= n_) return {};
    const size_t want = static_cast<uint8_t>(d_[at_++]) % (max + 1);
    const size_t take = std::min(want, n_ - at_);
    std::string out(d_ + at_, take);
    at_ += take;
    return out;
  }
  uint8_t Byte() { return at_ < n_ ? static_cast<uint8_t>(d_[at_++]) : 0; }

 private:
  const char* d_;
  size_t n_;
  size_t at_ = 0;
};

// Whether text is valid UTF-8 without a control character (C0 but LF, DEL, C1) in it.
bool CleanUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    int extra = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += 1 + static_cast<size_t>(extra);
  }
  return true;
}

// An answer as the JSON holds it: each byte its code page 437 glyph, control bytes
// (00h-1Fh, 7Fh) their own code, so that the escape tells which byte it was.
std::string JsonAnswer(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    out += b < 0x20 || b == 0x7F ? std::string(1, c) : appform::Cp437Text(std::string_view(&c, 1));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<appform::NamedApplication> apps(1 + in.Byte() % 3);
  for (appform::NamedApplication& app : apps) {
    app.file = in.Field(40);
    for (const appform::FormField& field : appform::FormFieldTable)
      app.record.*field.member = in.Field(field.max_length);
  }

  const std::string text = appform::ApplicationsText(apps);
  if (!CleanUtf8(text)) abort();
  for (const appform::NamedApplication& app : apps) {
    if (text.find(appform::PrintableName(app.file)) == std::string::npos) abort();
  }
  for (const std::string_view label : appform::kAnswerLabels) {
    if (text.find(label) == std::string::npos) abort();
  }

  const std::string json_text = appform::ApplicationsJson(apps);
  if (!CleanUtf8(json_text)) abort();
  const auto json = fuzz::ReadApplicationsJson(json_text);
  if (!json || json->size() != apps.size()) abort();
  for (size_t a = 0; a < apps.size(); ++a) {
    const fuzz::ApplicationJson& object = (*json)[a];
    if (appform::PrintableName(object.file) != appform::PrintableName(apps[a].file)) abort();
    if (object.answers.size() != 19 || object.labels.size() != 19) abort();
    for (size_t i = 0; i < 19; ++i) {
      const std::string& value = apps[a].record.*appform::FormFieldTable[i].member;
      if (object.answers[i] != JsonAnswer(value)) abort();
      if (object.labels[i] != appform::kAnswerLabels[i]) abort();
    }
  }
  return 0;
}
