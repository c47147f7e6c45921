/*
 * Checks how applications are exported as text and as JSON, and how a list of files is loaded for
 * either. RecordOf and FileOf build records and file bytes in form order. The same answers run
 * through both formats, because they treat control bytes differently: text shows them as glyphs,
 * JSON escapes them so that a parser gets the characters back. The last test goes through real
 * files and compares the result with what LoadApplication reads.
 */
#include "appform/host/application_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appform/application_file.h"
#include "script_host.h"

namespace appform {
namespace {

using namespace std::string_literals;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

ApplicationRecord RecordOf(std::vector<std::string> answers) {
  // Answers left out become empty strings, so callers name just the leading fields; resize also
  // keeps the loop below within bounds.
  answers.resize(FormFieldTable.size());
  ApplicationRecord r;
  for (size_t i = 0; i < FormFieldTable.size(); ++i) r.*FormFieldTable[i].member = answers[i];
  return r;
}

std::string FileOf(const std::vector<std::string>& lines) {
  std::string bytes = std::string(AppSignature) + "\r\n";
  for (const std::string& l : lines) bytes += l + "\r\n";
  return bytes;
}

// Answers in code page 437, the UTF-8 --print shows and the text a JSON parser reads back.
struct AnswerCase {
  std::string cp437;
  std::string printed;
  std::string parsed;
};

// The literals are split after some hex escapes because a following letter such as c or b would be
// read as a further hex digit. The s suffix keeps the text after the NUL, which would end a plain
// literal.
const AnswerCase kAnswers[] = {
    {"", "", ""},
    {"Al\x82"
     "ce",
     "Al\u00E9ce", "Al\u00E9ce"},
    {"\x1B[2J\x07", "\u2190[2J\u2022", "\x1B[2J\x07"},
    {"a\x7F"
     "b\x00"
     "c\x0D\x0A"s,
     "a\u2302b c\u266A\u25D9",
     "a\x7F"
     "b\x00"
     "c\r\n"s},
    {"\"quoted\" \\ /", "\"quoted\" \\ /", "\"quoted\" \\ /"},
    {"\xB3\xC4\xDB\xFF", "\u2502\u2500\u2588\u00A0", "\u2502\u2500\u2588\u00A0"},
};

TEST(ApplicationExportTest, TextShowsGlyphsAndNoControlBytes) {
  for (const AnswerCase& c : kAnswers) {
    const NamedApplication app{"x.app", RecordOf({c.cp437})};
    const std::string text = ApplicationsText({&app, 1});
    EXPECT_NE(text.find("\nName: " + c.printed + "\n"), std::string::npos) << text;
    for (char ch : text)
      EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F)) << text;
  }
  const NamedApplication two[] = {{"a.app", RecordOf({"A"})}, {"b\nc.app", RecordOf({})}};
  const std::string text = ApplicationsText(two);
  EXPECT_EQ(text.rfind("File: a.app\nName: A\nHandle: \n", 0), 0u) << text;
  EXPECT_NE(text.find("Why should you be accepted into zzQM? (3): \n\nFile: b\u25D9c.app\n"),
            std::string::npos)
      << text;
  // Two records of 20 lines, the file name and 19 answers, with one blank line between them: 41.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 20 + 1);
}

TEST(ApplicationExportTest, JsonParsesBackToTheAnswers) {
  std::vector<NamedApplication> apps;
  // The same bytes go into a name and an answer. Names are taken as UTF-8 and answers as code page
  // 437, so 82h becomes U+FFFD in the one and an accented e in the other.
  for (const AnswerCase& c : kAnswers)
    apps.push_back({"file " + c.cp437, RecordOf({"first", c.cp437})});
  apps.push_back({"bad \xFF\xC3 name", RecordOf({})});
  const std::string json = ApplicationsJson(apps);
  for (char ch : json)
    EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F));
  EXPECT_NE(json.find("\\u001b[2J\\u0007"), std::string::npos);
  EXPECT_NE(json.find("a\\u007fb\\u0000c\\u000d\\u000a"), std::string::npos);

  const nlohmann::json parsed = nlohmann::json::parse(json);
  ASSERT_EQ(parsed.size(), apps.size());
  for (size_t i = 0; i < std::size(kAnswers); ++i) {
    const auto& object = parsed[i];
    ASSERT_EQ(object["answers"].size(), 19u);
    ASSERT_EQ(object["labels"].size(), 19u);
    EXPECT_EQ(object["answers"][0], "first");
    EXPECT_EQ(object["answers"][1], kAnswers[i].parsed) << i;
    EXPECT_EQ(object["answers"][18], "");
    EXPECT_EQ(object["labels"][3], "City/ST");
  }
  EXPECT_EQ(parsed[1]["file"], "file Al\uFFFDce");  // 82h alone is not UTF-8
  EXPECT_EQ(parsed.back()["file"], "bad \uFFFD\uFFFD name");
  // No applications still give a JSON array, an empty one.
  EXPECT_EQ(nlohmann::json::parse(ApplicationsJson({})), nlohmann::json::array());
}

TEST(ApplicationExportTest, LoadsAsReviewReadsAndReportsEachFailure) {
  ScopedTempDir dir;
  mkdir("folder", 0755);
  WriteFileBytes("ok.app", FileOf({"Ann", std::string(40, 'h'),
                                   "p\x1A"
                                   "after",
                                   "lost"}));
  WriteFileBytes("lf.app", std::string(AppSignature) + "\nAnn\n");
  WriteFileBytes("empty.app", "");
  const std::vector<std::string> files = {"ok.app",      "missing.app", "lf.app",    "folder",
                                          "nodir/x.app", "empty.app",   "/dev/zero", "ok.app"};
  // A failure is reported and the rest still load. The exit code is that of the first failure in
  // the list, missing.app with 2, not the highest or the last.
  const ExportResult text = ExportApplications(files, false);
  EXPECT_EQ(text.exit_code, 2);
  EXPECT_EQ(text.errors,
            "appform: missing.app: no such file (2)\n"
            "appform: lf.app: not an application file (1)\n"
            "appform: folder: access denied (5)\n"
            "appform: nodir/x.app: path not found (3)\n"
            "appform: empty.app: not an application file (1)\n"
            "appform: /dev/zero: not an application file (1)\n");
  // The same record review mode reads: field lengths cut, Ctrl-Z ends the data.
  ApplicationRecord record;
  ASSERT_EQ(LoadApplication("ok.app", record), 0);
  EXPECT_EQ(record, RecordOf({"Ann", std::string(24, 'h'), "p"}));
  EXPECT_EQ(text.output, ApplicationsText(std::vector<NamedApplication>{{"ok.app", record},
                                                                        {"ok.app", record}}));

  // The refused file leaves no entry behind, so the array holds one object and stays valid JSON.
  const ExportResult json = ExportApplications(std::vector<std::string>{"lf.app", "ok.app"}, true);
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(nlohmann::json::parse(json.output).size(), 1u);
}

}  // namespace
}  // namespace appform
