// The whole of picshow on the scripted terminal in memory: no pty, no thread, no sleep; the
// terminal's clock moves only while the program waits, so a run costs what the program
// computes. The input gives the terminal (its kind, window and answers to the probe), the
// picture (a small PCX file of the input's, read and checked as `picshow FILE.pcx` does, or
// the embedded one) and what happens at which time (scripted_run.h: keys and mouse reports,
// resizes, SIGINT, a resume after a stop, the background and back), then Enter once a
// second. A picture the check refuses ends the run before anything is drawn, as it ends
// picshow; runs whose sixel or kitty picture would be large are passed over (PicturesSmall).
// Checked: picshow ends, with 0, before the Enter keys run out; the terminal is given back;
// everything written is well formed, no typed byte comes back raw, mouse reporting is off
// and the cursor shown at the end.
//
// Input: the kind (bits 0-2: the terminal, modulo 5; bits 3 and 4 both set: the embedded
// picture), the window (fuzz::Window), the answers to the first DA1 query and to every
// later one (each a length byte, then the bytes), the picture unless embedded
// (ParsePicture), then the events (fuzz::ScriptEvents).
#include <chafa.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scripted_run.h"
#include "picshow/display/run.h"
#include "picshow/program_flow.h"
#include "picshow/user_picture.h"
#include "terminal/capabilities.h"
#include "terminal/picture_image.h"
#include "terminal/picture_probe.h"
#include "terminal/scripted_terminal.h"

namespace {

// The embedded picture where bits 3 and 4 of the kind are both set.
bool Embedded(int kind) { return (kind >> 3 & 3) == 3; }

// A PCX file of at most 160 x 120 pixels: its format (four planes of one bit, one plane of
// four bits or one of eight), Xmin (one byte), Ymin (16 bits), its width and height less one
// (one byte each, modulo 160 and 120), its bytes per line (one byte), its 16 colours (48
// bytes), then the length of its run-length data (16 bits) and the data, which stop where
// the input does. The header's other fields are what a paint program writes.
std::string ParsePicture(fuzz::Reader& in) {
  static constexpr uint8_t kFormats[4][2] = {{1, 4}, {1, 4}, {4, 1}, {8, 1}};
  std::string pcx(128, '\0');
  auto put = [&](size_t at, unsigned v) {
    pcx[at] = static_cast<char>(v & 0xFF);
    pcx[at + 1] = static_cast<char>(v >> 8 & 0xFF);
  };
  const uint8_t* format = kFormats[in.Byte() & 3];
  const unsigned x_min = in.Byte();
  const unsigned y_min = in.Word();
  const unsigned width = 1 + in.Byte() % 160u;
  const unsigned height = 1 + in.Byte() % 120u;
  pcx[0] = 0x0A;  // the maker's mark
  pcx[1] = 5;     // version 3.0, with a palette
  pcx[2] = 1;     // run-length encoded
  pcx[3] = static_cast<char>(format[0]);
  put(4, x_min);
  put(6, y_min);
  put(8, x_min + width - 1);
  put(10, y_min + height - 1);
  put(12, 75);
  put(14, 75);
  pcx[65] = static_cast<char>(format[1]);
  put(66, in.Byte());
  put(68, 1);  // a colour palette
  for (size_t i = 16; i < 64; ++i) pcx[i] = static_cast<char>(in.Byte());
  pcx += in.Bytes(in.Word());
  return pcx;
}

// A sixel or kitty picture costs a run its pixels (up to 8192 a side), and a larger one
// takes no other path: runs whose picture would be larger than this, as the answers and
// the windows have it, are passed over. The encoders' own target takes any size.
constexpr int kMaxPicturePixels = 320 * 240;

bool PicturesSmall(const term::TerminalEnvironment& env, const std::string& first,
                   const std::string& later, const term::TerminalGeometry& window,
                   const std::vector<term::TerminalGeometry>& resized) {
  term::TerminalAbilities a =
      term::DecideAbilities(env, term::ParseProbeAnswers(first + later), window);
  for (size_t i = 0;; ++i) {
    if (a.protocol == term::PictureProtocol::kSixel ||
        a.protocol == term::PictureProtocol::kKitty) {
      const term::PixelSize size = term::FitPicture({800, 600}, term::PictureRoom(a));
      if (int64_t{size.width} * size.height > kMaxPicturePixels) return false;
    }
    if (i == resized.size()) return true;
    a = term::Resized(a, resized[i]);
  }
}

// The program as `picshow FILE.pcx` runs it once the file is read and checked, or as
// `picshow`; the device knows while it runs.
std::vector<uint8_t> picture;
bool embedded = false;
fuzz::AnsweringTerminal* device = nullptr;
int RunProgram() {
  device->running = true;
  const int code = embedded ? picshow::RunPicshow() : picshow::RunPicshowPicture(picture);
  device->running = false;
  return code;
}

// The picture's file, in memory, named by its /proc path.
struct PictureFile {
  PictureFile() {
    fd = memfd_create("fuzz_picshow_run.pcx", MFD_CLOEXEC);
    if (fd < 0) abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(std::string_view bytes) const {
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      abort();
  }
  int fd;
  std::string path;
};

}  // namespace

// Large blocks (the PC's memory, the screen's picture) are allocated afresh by every run:
// unrecorded and unfilled they cost their pages only. Run a finding with
// ASAN_OPTIONS=malloc_context_size=30 to see where a block came from.
// libchafa draws a symbols picture on a pool of threads, which on a loaded machine only adds
// their start and their memory to a run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  chafa_set_n_threads(1);
  return 0;
}

extern "C" const char* __asan_default_options() {
  return "malloc_context_size=2:max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PictureFile file;
  fuzz::Reader in(data, size);
  const unsigned kind = in.Byte();
  const term::TerminalGeometry window = fuzz::Window(in);
  const std::string first = in.Bytes(in.Byte());
  const std::string later = in.Bytes(in.Byte());
  embedded = Embedded(kind);
  if (!embedded) {
    // Read and checked whole before anything is drawn: a picture refused is never shown.
    file.Set(ParsePicture(in));
    if (!picshow::ReadPictureFile(file.path, picture).empty()) return 0;
  }

  const term::TerminalEnvironment env = fuzz::EnvironmentOf(kind & 7);
  const bool takes = picshow::TakesTerminal(env);
  term::ScriptedTerminal terminal(term::ScriptedTerminal::Options{.take = picshow::kTakeOptions,
                                                                  .shows = takes,
                                                                  .keys_from_terminal = takes,
                                                                  .geometry = window});
  const fuzz::Script script = fuzz::ScriptEvents(in, terminal, fuzz::kEnters);
  if (!PicturesSmall(env, first, later, window, script.windows)) return -1;
  fuzz::AnsweringTerminal answering(terminal, first, later);
  device = &answering;
  picshow::TerminalRun run;
  run.env = env;
  run.probe_timeout = std::chrono::milliseconds(30);
  run.device = &answering;
  const int code = picshow::RunOnTerminal(RunProgram, run);

  if (code != 0) abort();
  if (answering.ended_while_running) {
    fprintf(stderr, "picshow did not end after %d Enter keys\n", fuzz::kEnters);
    abort();
  }
  if (takes && !terminal.restored()) abort();
  if (!fuzz::TerminalLeftWell(terminal.output(), script.typed, false)) abort();
  return 0;
}
