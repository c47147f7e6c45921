// What appform is asked to do, from its arguments as the shell passed them. A file name
// is taken whole: any length, spaces and bytes outside ASCII kept.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appform {

enum class Action {
  kEntry,   // no file: the logo, the form, the answers saved
  kReview,  // files[0] is shown in the form
  kHelp,
  kVersion,
  kPrint,          // files as text lines
  kJson,           // files as one JSON array
  kUnknownOption,  // option holds the argument; nothing is run
  kMissingFiles,   // --print or --json with no file
  kExtraArgument,  // an argument after the one file (or none) of entry or review
};

struct CommandLine {
  Action action = Action::kEntry;
  std::vector<std::string> files;
  std::string option;  // the unknown option, the option that lacks its files, or the extra argument
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// args are the arguments after the program name. The first one chooses: none or an empty
// one is entry mode; --help, --version, --print, --json; any other that starts with '-' is
// an unknown option; "--" ends the options, so `appform -- -h` reviews the file "-h"; any
// other is the file to review. Entry and review take no further argument: one more is
// kExtraArgument, so `appform a.app b.app` is refused rather than b.app left unread.
// After --print or --json every argument is a file, except a first "--" and, before it,
// others starting with '-' (unknown options).
CommandLine ParseCommandLine(std::span<const std::string> args);

// The exit status of a command line that names no work (an unknown option, no files, an
// extra argument): EX_USAGE.
inline constexpr int kUsageExit = 64;

// The line on standard error for kUnknownOption, kMissingFiles or kExtraArgument, with its
// line end.
std::string CommandLineError(const CommandLine& line);

}  // namespace appform
