// Application files for scripts: each file's nineteen answers as text lines with the
// form's labels (--print) or as one JSON array (--json). The answers are code page 437
// bytes and come out as UTF-8; no byte of a file or a name ever comes out raw as a
// control character. The writers are pure functions of the records.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "appform/application_record.h"

namespace appform {

// The label of each answer in FormFieldTable's order, as the form names it.
inline constexpr std::array<std::string_view, 19> kAnswerLabels{{
    "Name",
    "Handle",
    "Phone",
    "City/ST",
    "Music",
    "Texts",
    "Graphix",
    "Coding",
    "Other",
    "Member of MoNoLiTH BBS (Yes or No)",
    "CPU/Speed",
    "Modem/bps",
    "Employment",
    "Own a BBS? #?",
    "Internet Mail",
    "How much work can you produce in a month",
    "Why should you be accepted into zzQM? (1)",
    "Why should you be accepted into zzQM? (2)",
    "Why should you be accepted into zzQM? (3)",
}};

// One file's answers as read, under the name it was given by.
struct NamedApplication {
  std::string file;
  ApplicationRecord record;
};

// Code page 437 bytes as UTF-8, every byte its glyph as the VGA draws it: 82h is é, 1Bh
// is ←, 00h a space.
std::string Cp437Text(std::string_view bytes);

// A file name (any bytes) made safe to print: valid UTF-8 is kept, control characters
// 01h-1Fh and 7Fh become their VGA glyphs, C1 controls and bytes that are not UTF-8 become
// U+FFFD.
std::string PrintableName(std::string_view bytes);

// For each application "File: NAME", then one "Label: answer" line per answer; a blank
// line between applications.
std::string ApplicationsText(std::span<const NamedApplication> applications);

// One JSON array (RFC 8259), one object per application:
// {"file": NAME, "labels": [19 labels], "answers": [19 answers]}, and a line end.
// Answers are decoded from code page 437; control characters (also 7Fh and the C1 range)
// are written as \u00XX escapes. A name that is not UTF-8 has U+FFFD for its bad bytes.
std::string ApplicationsJson(std::span<const NamedApplication> applications);

// Reads an application file with review mode's reader (ReadApplication) on a PC of its
// own. Returns 0 and fills record, kNotApplicationFile when the file is not an application
// file, otherwise the DOS error code.
int LoadApplication(const std::string& name, ApplicationRecord& record);

// The line on standard error for a file that could not be printed, with its line end.
std::string LoadErrorLine(std::string_view name, int code);

struct ExportResult {
  std::string output;  // for standard output
  std::string errors;  // for standard error, one line per failing file
  int exit_code = 0;   // 0 when every file was printed, else the first failing file's code
};

// --print (json false) or --json over files, in order.
ExportResult ExportApplications(std::span<const std::string> files, bool json);

}  // namespace appform
