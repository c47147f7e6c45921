// The application file reader over arbitrary bytes. The bytes sit in an in-memory file
// (memfd) that the emulated DOS opens by its /proc path, so a run costs no disk. Besides
// surviving any input, a record that was read must match a plain reading of the same
// bytes by the line rules, and no field may exceed its length. The scripts' reading
// (LoadApplication, the same reader on a PC of its own) gives the same record. (What the scripts'
// writers make of any record is the target fuzz_application_export's.)
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/text_pc.h"
#include "appform/host/application_export.h"  // LoadApplication
#include "appform/program_flow.h"
#include "appform/program_run.h"

namespace {

// Thrown by the host at the first timed wait: only the bad-file ending waits for time
// while a file is read (its fade), and the reader's work is over by then. What follows is
// screen work that the whole-program target covers.
struct BadFileFadeStarted {};

class ReaderHost final : public appform::Host {
 public:
  void Wait(appform::TextPc& pc, std::optional<uint64_t> deadline) override {
    if (deadline) throw BadFileFadeStarted{};
    pc.RequestBreak();
  }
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

// The file the reader reviews: created once, rewritten in place for every input.
struct MemoryFile {
  MemoryFile() {
    fd = memfd_create("fuzz_application_file", MFD_CLOEXEC);
    if (fd < 0) abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(const uint8_t* data, size_t size) const {
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) abort();
  }
  int fd;
  std::string path;
};

}  // namespace

// A run allocates many small strings: AddressSanitizer neither records where each was
// allocated nor fills it, which halves its cost per allocation. A finding is shown in full
// by running the target on it with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options() {
  return "malloc_context_size=0:max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MemoryFile file;
  file.Set(data, size);

  appform::VirtualClock clock;
  ReaderHost host;
  appform::TextPc pc(clock, host);
  appform::ProgramRun run(pc);
  appform::StartUp(file.path);
  bool bad_file = false;
  try {
    appform::ReadApplicationFile();
  } catch (const BadFileFadeStarted&) {
    bad_file = true;
  } catch (const appform::ProgramExit&) {
    abort();  // reading a file in memory never fails
  }

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PlainReader plain(bytes);
  const bool signed_file = plain.Line(appform::kSignatureLineLength) == appform::AppSignature;
  // A file that starts with the signature line is read; any other goes the bad-file way.
  if (bad_file == signed_file) abort();
  const appform::ApplicationRecord& record = appform::TheApplicationRecord();
  for (const appform::FormField& field : appform::FormFieldTable) {
    const std::string& value = record.*field.member;
    if (value.size() > field.max_length) abort();
    if (signed_file && value != plain.Line(field.max_length)) abort();
  }
  if (pc.OpenFileCount() != (signed_file ? 0u : 1u)) abort();

  appform::ApplicationRecord loaded;
  const int code = appform::LoadApplication(file.path, loaded);
  if (code != (signed_file ? 0 : appform::kNotApplicationFile)) abort();
  if (signed_file && !(loaded == record)) abort();
  return 0;
}
