/*
 * Saves the record as text and reads it back, walking FormFieldTable both times, so the table's
 * order is the file's layout. The writer and reader classes return DOS error codes upward, and the
 * program-level procedures hand them to CheckIo. A writer has to be closed, because the last
 * partly filled buffer goes out only then.
 */
#include "appform/application_file.h"

#include <algorithm>

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/program_run.h"
#include "appform/program_services.h"

namespace appform {

namespace {

constexpr CodeLocation kAtCreate{0x0000, 0x0316};
constexpr CodeLocation kAtWriteSignature{0x0000, 0x0339};
constexpr CodeLocation kAtWriteField{0x0000, 0x0372};
constexpr CodeLocation kAtCloseWritten{0x0000, 0x0391};
constexpr CodeLocation kAtOpenReview{0x0000, 0x03D8};
constexpr CodeLocation kAtReadSignature{0x0000, 0x03F9};
constexpr CodeLocation kAtReadField{0x0000, 0x0445};
constexpr CodeLocation kAtCloseReview{0x0000, 0x0466};

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

}  // namespace

// ---- Output ------------------------------------------------------------------------------

int TextFileWriter::Write(std::string_view bytes) {
  for (char c : bytes) {
    buffer_[used_++] = static_cast<uint8_t>(c);
    // Flushing as soon as the buffer is full keeps used_ below 128 at the top of the loop, so the
    // index stays in range.
    if (used_ == buffer_.size()) {
      if (int err = Flush()) return err;
    }
  }
  return 0;
}

int TextFileWriter::Flush() {
  // DosWrite with no bytes would set the file's length to the current position instead of doing
  // nothing.
  if (used_ == 0) return 0;
  size_t written = 0;
  const int err = pc_.DosWrite(handle_, buffer_.data(), used_, written);
  const size_t asked = used_;
  // Emptied even when the write failed, so a later Close does not send the same bytes again.
  used_ = 0;
  if (err != 0) return err;
  return written < asked ? kDiskFull : 0;
}

int TextFileWriter::Close() {
  const int flush_err = Flush();
  const int close_err = pc_.DosClose(handle_);
  return flush_err != 0 ? flush_err : close_err;
}

void WriteApplicationFile() {
  TextPc& pc = CurrentPc();
  uint16_t handle = 0;
  CheckIo(pc.DosCreate(std::string(AppFileName), handle), kAtCreate);
  TextFileWriter file(pc, handle);
  int err = file.Write(AppSignature);
  if (err == 0) err = file.Write("\r\n");
  CheckIo(err, kAtWriteSignature);
  const ApplicationRecord& record = TheApplicationRecord();
  for (const FormField& field : FormFieldTable) {
    err = file.Write(record.*field.member);
    if (err == 0) err = file.Write("\r\n");
    CheckIo(err, kAtWriteField);
  }
  // Close can still fail: it writes the buffered rest, and where DosCreate made a temporary file,
  // DosClose renames it over the target.
  CheckIo(file.Close(), kAtCloseWritten);
}

// ---- Input -------------------------------------------------------------------------------

int TextFileReader::Peek(int& byte) {
  if (pos_ == end_ && !at_end_) {
    size_t got = 0;
    const size_t want = std::min(buffer_.size(), kMaxReadBytes - total_);
    if (want > 0) {
      if (int err = pc_.DosRead(handle_, buffer_.data(), want, got)) {
        byte = -1;
        return err;
      }
    }
    total_ += got;
    pos_ = 0;
    end_ = got;
    at_end_ = got == 0;
  }
  byte = pos_ < end_ ? buffer_[pos_] : -1;
  return 0;
}

int TextFileReader::ReadLine(std::string& line, size_t max_length) {
  line.clear();
  int byte = 0;
  while (line.size() < max_length) {
    if (int err = Peek(byte)) return err;
    if (byte < 0 || byte == kCr || byte == kCtrlZ) break;
    line.push_back(static_cast<char>(byte));
    ++pos_;
  }
  // The rest of the line up to and with its CR, and an LF right after that CR.
  while (true) {
    if (int err = Peek(byte)) return err;
    // Ctrl-Z is left unread, so each later call stops on it again and gives an empty line.
    if (byte < 0 || byte == kCtrlZ) return 0;
    ++pos_;
    if (byte == kCr) break;
  }
  if (int err = Peek(byte)) return err;
  if (byte == kLf) ++pos_;
  return 0;
}

ApplicationRead ReadApplication(TextPc& pc, const std::string& name, ApplicationRecord& record) {
  uint16_t handle = 0;
  if (int err = pc.DosOpen(name, 0, handle)) return {err, kAtOpenReview};
  TextFileReader file(pc, handle);
  std::string line;
  // The limit of 30 exceeds the 27-byte signature, so a first line with extra characters after it
  // fails the comparison rather than being cut to a match.
  if (int err = file.ReadLine(line, kSignatureLineLength)) return {err, kAtReadSignature};
  if (line != AppSignature) return {kNotApplicationFile, kAtReadSignature};
  for (const FormField& field : FormFieldTable) {
    // A file that ends early gives empty lines, so its remaining fields are stored empty without
    // an error.
    if (int err = file.ReadLine(line, field.max_length)) return {err, kAtReadField};
    StoreField(record, field, line);
  }
  if (int err = pc.DosClose(handle)) return {err, kAtCloseReview};
  return {};
}

void ReadApplicationFile() {
  const ApplicationRead read =
      ReadApplication(CurrentPc(), ReviewFileName(), TheApplicationRecord());
  if (read.error == kNotApplicationFile) ExitBadFile();
  CheckIo(read.error, read.at);
}

}  // namespace appform
