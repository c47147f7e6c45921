// The application file reader over arbitrary bytes. The bytes sit in an in-memory file
// (memfd) that the emulated DOS opens by its /proc path, so a run costs no disk. Besides
// surviving any input, a record that was read must match a plain reading of the same
// bytes by the line rules, and no field may exceed its length. The scripts' reader
// (LoadApplication) reads the same record, and the --print and --json writers turn it, under
// a name made of the file's first bytes, into valid UTF-8 without a raw control character
// and into JSON that parses, with the name and the nineteen answers as the record has them.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "appform/application_export.h"
#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/text_pc.h"
#include "appform/program_flow.h"
#include "fuzz/json_reading.h"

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

// Whether text is valid UTF-8 without a control character (C0 but LF, DEL, C1) in it.
bool CleanUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    int extra = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += 1 + static_cast<size_t>(extra);
  }
  return true;
}

// An answer as the JSON holds it: each byte its code page 437 glyph, control bytes
// (00h-1Fh, 7Fh) their own code, so that the escape tells which byte it was.
std::string JsonAnswer(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    out += b < 0x20 || b == 0x7F ? std::string(1, c) : appform::Cp437Text(std::string_view(&c, 1));
  }
  return out;
}

// The scripts' writers over the record: clean text, and JSON that gives back every answer.
void CheckWriters(std::string_view bytes, const appform::ApplicationRecord& record) {
  const appform::NamedApplication app{std::string(bytes.substr(0, 24)), record};
  const std::string text = appform::ApplicationsText({&app, 1});
  if (!CleanUtf8(text)) abort();
  const std::string json_text = appform::ApplicationsJson({&app, 1});
  if (!CleanUtf8(json_text)) abort();
  const auto json = fuzz::ReadApplicationsJson(json_text);
  if (!json || json->size() != 1) abort();
  const fuzz::ApplicationJson& object = (*json)[0];
  if (appform::PrintableName(object.file) != appform::PrintableName(app.file)) abort();
  if (object.answers.size() != 19 || object.labels.size() != 19) abort();
  for (size_t i = 0; i < 19; ++i) {
    const std::string& value = record.*appform::FormFieldTable[i].member;
    if (object.answers[i] != JsonAnswer(value)) abort();
    if (object.labels[i] != appform::kAnswerLabels[i]) abort();
  }
}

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
  appform::StartUp(pc, "");
  appform::SetReviewFileName(file.path);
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
  if (code != (signed_file ? 0 : 1)) abort();
  if (!signed_file) return 0;  // nothing was read: the writers have nothing of this input
  if (!(loaded == record)) abort();
  CheckWriters(bytes, loaded);
  return 0;
}
