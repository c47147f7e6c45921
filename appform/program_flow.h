// appform's main program: start-up, the command line, the two modes' sequences and
// every ending with its exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "appform/console/text_pc.h"

namespace appform {

// Runs the whole program on pc and returns its exit code: 0 normal end, 1 not an
// application file, 255 Ctrl-Break, otherwise the DOS error code of a failed file
// operation. review_file is the file to review exactly as the shell passed it (any
// length, spaces kept); empty means entry mode.
int RunAppform(TextPc& pc, std::string_view review_file);

// All of the program's own state as at its start: no review file, an empty record,
// black saved and work palettes. (The console's state is set by ConStartUp.)
void ResetProgramState();

// Start-up alone: resets the program's state, makes pc the current PC, sets the display
// and the console, and takes ReviewFileName as given. RunAppform begins with it.
void StartUp(TextPc& pc, std::string_view review_file);

// The file to review: empty in entry mode.
const std::string& ReviewFileName();
void SetReviewFileName(std::string_view name);

// Where a failing operation sits in the program, shown in the "Runtime error " report as
// segment:offset. Each operation that is checked has its own fixed value.
struct CodeLocation {
  uint16_t segment;
  uint16_t offset;
};

// "Runtime error NNN at SSSS:OOOO." with CR LF.
std::string RuntimeErrorReport(int code, CodeLocation at);

// The I/O check after a file or console operation: returns when io_result is 0,
// otherwise writes the report to standard output and ends the program with io_result as
// its exit code. Nothing is restored or flushed first.
void CheckIo(int io_result, CodeLocation at);

// The ending for a review file that is not an application file: "Error." at the cursor,
// exit code 1.
[[noreturn]] void ExitBadFile();

// Reads keys until one gives character code 13 (Enter); every other key, extended keys
// as their 0 and scan code, is discarded.
void WaitForEnter();

}  // namespace appform
