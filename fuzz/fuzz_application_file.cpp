// The application file reader over arbitrary bytes: the bytes are written to a file that
// the reader reviews. Besides surviving any input, a record that was read must match a
// plain reading of the same bytes by the line rules, and no field may exceed its length.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/text_pc.h"
#include "appform/program_flow.h"

namespace {

// A host without keys: waits for time pass at once, a key wait is Ctrl-Break.
class NoKeysHost final : public appform::Host {
 public:
  explicit NoKeysHost(appform::VirtualClock& clock) : clock_(clock) {}
  void Wait(appform::TextPc& pc, std::optional<uint64_t> deadline) override {
    if (deadline) {
      clock_.AdvanceTo(*deadline);
    } else {
      pc.RequestBreak();
    }
  }

 private:
  appform::VirtualClock& clock_;
};

// The line rules on the whole file in memory.
class PlainReader {
 public:
  explicit PlainReader(std::string_view bytes) : d_(bytes) {}
  std::string Line(size_t max) {
    std::string line;
    while (line.size() < max && pos_ < d_.size() && d_[pos_] != '\r' && d_[pos_] != '\x1A')
      line += d_[pos_++];
    while (pos_ < d_.size() && d_[pos_] != '\x1A') {
      if (d_[pos_++] == '\r') {
        if (pos_ < d_.size() && d_[pos_] == '\n') ++pos_;
        break;
      }
    }
    return line;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

// The file the reader reviews; removed when the fuzzer exits.
struct ScratchFile {
  ScratchFile() {
    char name[] = "/tmp/fuzz_application_file_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
  }
  ~ScratchFile() { unlink(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  appform::VirtualClock clock;
  NoKeysHost host(clock);
  appform::TextPc pc(clock, host);
  appform::StartUp(pc, "");
  appform::SetReviewFileName(path);
  int code = -1;
  try {
    appform::ReadApplicationFile();
  } catch (const appform::ProgramExit& e) {
    code = e.code;
  }

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PlainReader plain(bytes);
  const bool signed_file = plain.Line(appform::kSignatureLineLength) == appform::AppSignature;
  // A file that starts with the signature line is read; any other ends with exit code 1.
  if (code != (signed_file ? -1 : 1)) abort();
  const appform::ApplicationRecord& record = appform::TheApplicationRecord();
  for (const appform::FormField& field : appform::FormFieldTable) {
    const std::string& value = record.*field.member;
    if (value.size() > field.max_length) abort();
    if (signed_file && value != plain.Line(field.max_length)) abort();
  }
  if (pc.OpenFileCount() != (signed_file ? 0u : 1u)) abort();
  return 0;
}
