#include "appform/host/application_export.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "appform/application_file.h"
#include "appform/console/text_pc.h"
#include "vga/cp437.h"
#include "vga/utf8.h"

namespace appform {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// The code points of bytes taken as UTF-8; a byte that starts no valid sequence (an
// overlong form, a surrogate, a stray continuation byte, a cut sequence) is U+FFFD.
std::u32string DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  while (!bytes.empty()) {
    const vga::Utf8Sequence seq = vga::DecodeUtf8(bytes);
    out += seq.kind == vga::Utf8Sequence::Kind::kChar ? seq.cp : kReplacement;
    bytes.remove_prefix(seq.length);
  }
  return out;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// A JSON string of code points: quotation mark, reverse solidus and every control
// character escaped (RFC 8259 requires 00h-1Fh; 7Fh and the C1 range are escaped too, so
// that no control character reaches a terminal that shows the output).
void AppendJsonString(std::string& out, const std::u32string& text) {
  out += '"';
  for (char32_t cp : text) {
    if (cp == U'"') {
      out += "\\\"";
    } else if (cp == U'\\') {
      out += "\\\\";
    } else if (IsControl(cp)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
      out += escape;
    } else {
      vga::AppendUtf8(out, cp);
    }
  }
  out += '"';
}

std::u32string Cp437CodePoints(std::string_view bytes) {
  std::u32string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    // Control bytes keep their own code so that the JSON escape tells which byte it was.
    out += (b < 0x20 || b == 0x7F) ? char32_t{b} : vga::kCp437[b];
  }
  return out;
}

std::u32string Latin(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// The DOS services read the file, as in review mode; this PC has no screen or keys.
class NoHost final : public Host {
 public:
  void Wait(TextPc& pc, std::optional<uint64_t>) override { pc.RequestBreak(); }
};

}  // namespace

std::string Cp437Text(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += vga::Cp437Utf8(static_cast<uint8_t>(c));
  return out;
}

std::string PrintableName(std::string_view bytes) {
  std::string out;
  for (char32_t cp : DecodeUtf8(bytes)) {
    if (cp < 0x20 || cp == 0x7F) {
      out += vga::Cp437Utf8(static_cast<uint8_t>(cp));
    } else if (cp >= 0x80 && cp <= 0x9F) {
      vga::AppendUtf8(out, kReplacement);
    } else {
      vga::AppendUtf8(out, cp);
    }
  }
  return out;
}

std::string ApplicationsText(std::span<const NamedApplication> applications) {
  std::string out;
  for (const NamedApplication& app : applications) {
    if (&app != applications.data()) out += '\n';
    out += "File: " + PrintableName(app.file) + "\n";
    for (size_t i = 0; i < FormFieldTable.size(); ++i) {
      out += kAnswerLabels[i];
      out += ": ";
      out += Cp437Text(app.record.*FormFieldTable[i].member);
      out += '\n';
    }
  }
  return out;
}

std::string ApplicationsJson(std::span<const NamedApplication> applications) {
  std::string out = "[";
  for (const NamedApplication& app : applications) {
    out += &app == applications.data() ? "\n  {\"file\": " : ",\n  {\"file\": ";
    AppendJsonString(out, DecodeUtf8(app.file));
    out += ", \"labels\": [";
    for (size_t i = 0; i < kAnswerLabels.size(); ++i) {
      if (i > 0) out += ", ";
      AppendJsonString(out, Latin(kAnswerLabels[i]));
    }
    out += "], \"answers\": [";
    for (size_t i = 0; i < FormFieldTable.size(); ++i) {
      if (i > 0) out += ", ";
      AppendJsonString(out, Cp437CodePoints(app.record.*FormFieldTable[i].member));
    }
    out += "]}";
  }
  out += applications.empty() ? "]\n" : "\n]\n";
  return out;
}

int LoadApplication(const std::string& name, ApplicationRecord& record) {
  VirtualClock clock;
  NoHost host;
  TextPc pc(clock, host);
  record = {};
  return ReadApplication(pc, name, record).error;
}

std::string LoadErrorLine(std::string_view name, int code) {
  std::string reason;
  switch (code) {
    case kNotApplicationFile:
      reason = "not an application file";
      break;
    case kFileNotFound:
      reason = "no such file";
      break;
    case kPathNotFound:
      reason = "path not found";
      break;
    case kTooManyOpenFiles:
      reason = "too many open files";
      break;
    case kAccessDenied:
      reason = "access denied";
      break;
    default:
      reason = "read error";
      break;
  }
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "%d", code);
  return "appform: " + PrintableName(name) + ": " + reason + " (" + code_text + ")\n";
}

ExportResult ExportApplications(std::span<const std::string> files, bool json) {
  ExportResult result;
  std::vector<NamedApplication> printed;
  for (const std::string& name : files) {
    NamedApplication app{name, {}};
    if (const int code = LoadApplication(name, app.record)) {
      result.errors += LoadErrorLine(name, code);
      if (result.exit_code == 0) result.exit_code = code;
      continue;
    }
    printed.push_back(std::move(app));
  }
  result.output = json ? ApplicationsJson(printed) : ApplicationsText(printed);
  return result;
}

}  // namespace appform
