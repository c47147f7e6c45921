/*
 * Checks the two steps from an argument list to what the program does: parsing into a CommandLine,
 * and turning a rejected CommandLine into an error line. The first test compares whole results
 * against a table of argument lists. The second hands the parser's result straight to
 * CommandLineError, so its expected texts depend on both functions.
 */
#include "appform/host/command_line.h"

#include <gtest/gtest.h>

namespace appform {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLineTest, ArgumentsMapToActions) {
  // The path is long and holds spaces and the byte E9h, which is not valid UTF-8 before a full
  // stop; it must come back byte for byte.
  const std::string long_path =
      "/home/me/applications received/" + std::string(300, 'a') + " smith \xE9.app";
  // An expected value is the action, then the files, then the argument an error should name. When
  // reviewing, an empty argument means no file yet still takes the single place, so {"", "more"}
  // rejects "more"; --print keeps it as a file name.
  const struct {
    Args args;
    CommandLine expected;
  } cases[] = {
      {{}, {Action::kEntry, {}, {}}},
      {{""}, {Action::kEntry, {}, {}}},
      {{"", "more"}, {Action::kExtraArgument, {}, "more"}},
      {{"--"}, {Action::kEntry, {}, {}}},
      {{long_path}, {Action::kReview, {long_path}, {}}},
      {{"a b.app", "extra"}, {Action::kExtraArgument, {}, "extra"}},
      {{"a.app", "-h"}, {Action::kExtraArgument, {}, "-h"}},
      {{"--", "a.app", "b.app"}, {Action::kExtraArgument, {}, "b.app"}},
      {{"--", "", "b.app"}, {Action::kExtraArgument, {}, "b.app"}},
      {{"--", ""}, {Action::kEntry, {}, {}}},
      {{"--", "-h"}, {Action::kReview, {"-h"}, {}}},
      {{"--", "--help"}, {Action::kReview, {"--help"}, {}}},
      {{"./-h"}, {Action::kReview, {"./-h"}, {}}},
      {{"--help", "x"}, {Action::kHelp, {}, {}}},
      {{"--version"}, {Action::kVersion, {}, {}}},
      {{"-h"}, {Action::kUnknownOption, {}, "-h"}},
      {{"-"}, {Action::kUnknownOption, {}, "-"}},
      {{"--helpme"}, {Action::kUnknownOption, {}, "--helpme"}},
      {{"--print", "a.app", "b c.app"}, {Action::kPrint, {"a.app", "b c.app"}, {}}},
      {{"--json", "--", "-x", "--"}, {Action::kJson, {"-x", "--"}, {}}},
      {{"--print", "a", "-v"}, {Action::kUnknownOption, {}, "-v"}},
      {{"--print", ""}, {Action::kPrint, {""}, {}}},
      {{"--json"}, {Action::kMissingFiles, {}, "--json"}},
      {{"--print", "--"}, {Action::kMissingFiles, {}, "--print"}},
  };
  for (const auto& c : cases) {
    const CommandLine got = ParseCommandLine(c.args);
    EXPECT_EQ(got, c.expected) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

TEST(CommandLineTest, ErrorLinesNameTheOptionSafely) {
  EXPECT_EQ(CommandLineError(ParseCommandLine(Args{"-h"})),
            "appform: unknown option '-h'; see appform --help\n");
  EXPECT_EQ(CommandLineError(ParseCommandLine(Args{"--json"})),
            "appform: --json needs at least one FILE; see appform --help\n");
  // A control byte is shown as its code page 437 glyph, so 07h becomes the bullet U+2022.
  EXPECT_EQ(CommandLineError(ParseCommandLine(Args{"a.app", "b\x07.app"})),
            "appform: unexpected argument 'b\u2022.app': appform reviews one FILE at a time; see "
            "appform --help\n");
  // An escape byte in an option never reaches the terminal raw.
  EXPECT_EQ(CommandLineError(ParseCommandLine(Args{"-\x1b[2J"})),
            "appform: unknown option '-\u2190[2J'; see appform --help\n");
}

}  // namespace
}  // namespace appform
