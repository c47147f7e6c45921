// The application file: a signature line and one line per field, each ending in CR LF,
// written through a 128-byte buffer and read back by the DOS text-file line rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "appform/application_record.h"
#include "appform/console/text_pc.h"
#include "appform/program_services.h"

namespace appform {

// "φε∩≡──/─ APP ─/──⌠αßΓ│zzQM│" in code page 437.
inline constexpr std::string_view AppSignature{
    "\xED\xEE\xEF\xF0\xC4\xC4/\xC4 APP \xC4/\xC4\xC4\xF4\xE0\xE1\xE2\xB3zzQM\xB3", 27};
inline constexpr std::string_view AppFileName = "zzqm.app";
// How many characters of a reviewed file's first line are kept for the comparison.
inline constexpr size_t kSignatureLineLength = 30;

// Writes the program's record to AppFileName in the current directory, replacing a file
// of that name. Every failure ends the program through CheckIo.
void WriteApplicationFile();

// Reads the file named ReviewFileName into the program's record (ReadApplication); ends
// through ExitBadFile when its first line is not AppSignature, through CheckIo on a
// failing operation.
void ReadApplicationFile();

// The exit code of a review whose file is not an application file.
inline constexpr int kNotApplicationFile = 1;

// How a reading of an application file ended: error 0 when every field was read,
// kNotApplicationFile when the first line is not AppSignature, otherwise the DOS error
// code of the operation that failed, which `at` names.
struct ApplicationRead {
  int error = 0;
  CodeLocation at{};
};

// Reads the application file `name` on pc into record, one field after the other by the
// DOS text-file line rules, and closes it. It stops at the first failure and leaves the
// file open then, for the program's ending to close; record is not touched when the
// signature line is wrong. Review mode, --print and --json all read this way.
ApplicationRead ReadApplication(TextPc& pc, const std::string& name, ApplicationRecord& record);

// A DOS text file opened for output: bytes collect in a 128-byte buffer that goes to DOS
// whenever it is full, and the rest at close. A write that stores fewer bytes than asked
// is error 101.
class TextFileWriter {
 public:
  TextFileWriter(TextPc& pc, uint16_t handle) : pc_(pc), handle_(handle) {}
  int Write(std::string_view bytes);  // DOS error code, 0 on success
  int Close();                        // the rest of the buffer, then the handle

 private:
  int Flush();
  TextPc& pc_;
  uint16_t handle_;
  std::array<uint8_t, 128> buffer_{};
  size_t used_ = 0;
};

// How much of a file a reader takes at most: an application file is at most a few hundred
// bytes, so past this point a file reads as ended and an endless source (/dev/zero, a
// FIFO that never stops) cannot keep the program reading forever.
inline constexpr size_t kMaxReadBytes = size_t{1} << 20;

// A DOS text file opened for input, read a line at a time through a 128-byte buffer.
// After kMaxReadBytes the file reads as ended.
class TextFileReader {
 public:
  TextFileReader(TextPc& pc, uint16_t handle) : pc_(pc), handle_(handle) {}
  // One line into line, keeping at most max_length bytes: taken up to a CR or Ctrl-Z, the
  // rest skipped to past the next CR and one LF right after it. Ctrl-Z ends the readable
  // data and is never passed; at the end of the file a line reads as empty. Returns the
  // DOS error code of a failed read, 0 otherwise.
  int ReadLine(std::string& line, size_t max_length);

 private:
  // The byte at the read position, or -1 at the end of the file.
  int Peek(int& byte);
  TextPc& pc_;
  uint16_t handle_;
  std::array<uint8_t, 128> buffer_{};
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t total_ = 0;  // bytes taken from the file so far
  bool at_end_ = false;
};

}  // namespace appform
