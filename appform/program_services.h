// The services the program's procedures share: the I/O check with its "Runtime error "
// report, the ending for a file that is not an application file, and the wait for Enter.
#pragma once

#include <cstdint>
#include <string>

namespace appform {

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
