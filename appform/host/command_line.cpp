/*
 * Turns the arguments into a CommandLine and a refused one into its message. The first argument
 * chooses the branch, and a refusal is built afresh, so it carries no files, only the argument to
 * quote. CommandLineError expects one of the three refusing actions; whatever is neither of the
 * two it tests for gets the unknown option text.
 */
#include "appform/host/command_line.h"

#include "appform/host/application_export.h"

namespace appform {

namespace {

bool IsOption(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  if (args.empty()) return line;
  const std::string& first = args.front();
  if (first == "--help") {
    line.action = Action::kHelp;
  } else if (first == "--version") {
    line.action = Action::kVersion;
  } else if (first == "--print" || first == "--json") {
    line.action = first == "--print" ? Action::kPrint : Action::kJson;
    bool options_ended = false;
    for (const std::string& arg : args.subspan(1)) {
      if (!options_ended && arg == "--") {
        options_ended = true;
      } else if (!options_ended && IsOption(arg)) {
        // Files gathered before the bad option are dropped: `--print a.app -x` yields only "-x".
        return {Action::kUnknownOption, {}, arg};
      } else {
        line.files.push_back(arg);
      }
    }
    if (line.files.empty()) return {Action::kMissingFiles, {}, first};
  } else if (IsOption(first) && first != "--") {
    line = {Action::kUnknownOption, {}, first};
  } else {
    // Entry or review: at most one argument after a leading "--".
    const size_t file_at = first == "--" ? 1 : 0;
    // For `-- a b`, file_at is 1 and the size 3 exceeds 2, so args[2], "b", is refused.
    if (args.size() > file_at + 1) return {Action::kExtraArgument, {}, args[file_at + 1]};
    // A lone "--" or an empty name falls through to the default, entry mode.
    if (args.size() > file_at && !args[file_at].empty())
      line = {Action::kReview, {args[file_at]}, {}};
  }
  return line;
}

std::string CommandLineError(const CommandLine& line) {
  const std::string option = PrintableName(line.option);
  if (line.action == Action::kMissingFiles) {
    return "appform: " + option + " needs at least one FILE; see appform --help\n";
  }
  if (line.action == Action::kExtraArgument) {
    return "appform: unexpected argument '" + option +
           "': appform reviews one FILE at a time; see appform --help\n";
  }
  return "appform: unknown option '" + option + "'; see appform --help\n";
}

}  // namespace appform
