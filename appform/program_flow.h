// appform's main program: start-up, the two modes' sequences and every ending with its
// exit code.
#pragma once

#include <string_view>

#include "appform/application_record.h"
#include "appform/console/text_pc.h"

namespace appform {

// What a run leaves behind: its exit code (0 normal end, 1 not an application file, 255
// Ctrl-Break, otherwise the DOS error code of a failed file operation); whether its input
// ran out while a key was awaited (a pipe or a file that ended before the program was
// done), which the PC ends as Ctrl-Break, 255 either way; and the answers it held at its
// end (those typed in entry mode, those read in review mode).
struct RunResult {
  int exit_code = 0;
  bool input_ran_out = false;
  ApplicationRecord answers;
};

// Runs the whole program on pc, as one run (ProgramRun) with state of its own.
// review_file is the file to review exactly as the shell passed it (any length, spaces
// kept); empty means entry mode.
RunResult RunAppform(TextPc& pc, std::string_view review_file);

// Start-up alone, in the current run: sets the display and the console and takes the
// review file's name as given. RunAppform begins with it.
void StartUp(std::string_view review_file);

}  // namespace appform
