#include "picshow/terminal_display.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "picshow/platform/pc_bus.h"
#include "terminal/kitty_encoder.h"
#include "terminal/renderer.h"
#include "terminal/sequences.h"
#include "terminal/sixel_encoder.h"
#include "terminal/symbol_picture.h"
#include "terminal/tty.h"

namespace picshow {
namespace {

constexpr uint32_t kKittyImageId = 6;
constexpr term::PixelSize kDisplay{kDisplayWidth, kDisplayHeight};

uint64_t NowMs() { return term::MonotonicMs(); }

term::SymbolColours SymbolColoursFor(term::ColourMode mode) {
  switch (mode) {
    case term::ColourMode::kTrueColour: return term::SymbolColours::kTrueColour;
    case term::ColourMode::k256: return term::SymbolColours::kIndexed256;
    case term::ColourMode::k16:
    case term::ColourMode::kMonochrome:
    case term::ColourMode::kNone: break;
  }
  return term::SymbolColours::kIndexed16;
}

// The picture's pixels at `size`, each one of the display's pixels (nearest), so only the
// picture's own 16 colours appear.
term::IndexedImage Fitted(const term::IndexedImage& image, term::PixelSize size) {
  return size == term::PixelSize{image.width, image.height} ? image
                                                             : term::ScaleIndexed(image, size);
}

}  // namespace

PcModel TerminalPcModel(const term::TerminalAbilities& abilities) {
  PcModel m = PlainVga();
  if (abilities.protocol == term::PictureProtocol::kNone) return m;  // no family: no mode
  m.vesa_bios = true;
  m.mouse = Mouse::kPresent;
  return m;
}

term::IndexedImage DisplayedImage(const SvgaPc& pc) {
  term::IndexedImage image;
  image.width = kDisplayWidth;
  image.height = kDisplayHeight;
  image.pixels.resize(static_cast<size_t>(kDisplayWidth) * kDisplayHeight);
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kDisplayWidth + x] = pc.Pixel(x, y) & 0x0F;
  const std::array<term::Rgb, 16> colours = pc.ScreenColours();
  image.palette.assign(colours.begin(), colours.end());
  return image;
}

void PicturePresenter::Begin(std::string& out) const {
  if (abilities_.synchronized_output) out += term::seq::kSynchronizedOutput.set;
}

void PicturePresenter::End(std::string& out) const {
  if (abilities_.synchronized_output) out += term::seq::kSynchronizedOutput.reset;
}

std::string PicturePresenter::Present(const SvgaPc& pc) {
  if (abilities_.protocol == term::PictureProtocol::kNone) return {};
  if (pc.planar_800x600 && pc.refresh_on && (!showing_ || stale_)) {
    showing_ = true;
    stale_ = false;
    return PictureBytes(DisplayedImage(pc));
  }
  if (!pc.planar_800x600 && showing_) return Remove();
  return {};
}

std::string PicturePresenter::Remove() {
  if (!showing_) return {};
  // Back in text mode: the mode set cleared the screen; the cursor is at the top left.
  showing_ = false;
  stale_ = false;
  std::string out;
  Begin(out);
  if (abilities_.protocol == term::PictureProtocol::kKitty) out += term::KittyDelete(kKittyImageId);
  out += term::seq::kSgrReset;
  out += term::seq::kCursorHome;
  out += term::seq::kEraseDisplay;
  out += term::seq::kCursorVisible.set;
  End(out);
  return out;
}

void PicturePresenter::Resize(const term::TerminalAbilities& abilities) {
  abilities_ = abilities;
  if (showing_) stale_ = true;
}

std::string PicturePresenter::PictureBytes(const term::IndexedImage& image) {
  // The mode set clears the screen; the cursor is hidden while the picture shows. A kitty
  // picture appears only once all of it has arrived, and is far more than a terminal holds
  // back in synchronized output: it goes unwrapped.
  std::string out;
  const bool wrap = abilities_.protocol != term::PictureProtocol::kKitty;
  if (wrap) Begin(out);
  if (abilities_.protocol == term::PictureProtocol::kKitty) out += term::KittyDelete(kKittyImageId);
  out += term::seq::kSgrReset;
  out += term::seq::kCursorVisible.reset;
  out += term::seq::kCursorHome;
  out += term::seq::kEraseDisplay;
  switch (abilities_.protocol) {
    case term::PictureProtocol::kSixel:
      // The terminal puts the cursor on the text line below a sixel picture: the room
      // leaves the last line free, so that line never scrolls the terminal.
      shown_ = term::FitPicture(kDisplay, term::PictureRoom(abilities_));
      term::EncodeSixel(Fitted(image, shown_), out);
      break;
    case term::PictureProtocol::kKitty:
      shown_ = term::FitPicture(kDisplay, term::PictureRoom(abilities_));
      term::EncodeKitty(Fitted(image, shown_), {}, {kKittyImageId, true}, out);
      break;
    case term::PictureProtocol::kSymbols: {
      const term::SymbolArea area{abilities_.columns, std::max(abilities_.rows - 1, 0),
                                  abilities_.cell};
      shown_ = term::SymbolPictureCells(kDisplay, area);
      const auto rows = term::RenderSymbols(
          term::ToRgb(image), SymbolColoursFor(abilities_.colours), area,
          abilities_.linux_console ? term::SymbolSet::kLinuxConsole : term::SymbolSet::kBlocks);
      for (size_t i = 0; i < rows.size(); ++i) {
        out += term::seq::kCsi;
        out += std::to_string(i + 1);
        out += ";1";
        out += term::seq::kCursorPositionFinal;
        out += rows[i];
      }
      break;
    }
    case term::PictureProtocol::kNone: break;
  }
  if (wrap) End(out);
  return out;
}

std::pair<uint16_t, uint16_t> PicturePresenter::CellToDisplay(int col, int row) const {
  long x = 0, y = 0;
  if (shown_.width > 0 && shown_.height > 0) {
    if (abilities_.protocol == term::PictureProtocol::kSymbols) {
      x = (col - 1L) * kDisplayWidth / shown_.width;
      y = (row - 1L) * kDisplayHeight / shown_.height;
    } else {
      x = (col - 1L) * abilities_.cell.width * kDisplayWidth / shown_.width;
      y = (row - 1L) * abilities_.cell.height * kDisplayHeight / shown_.height;
    }
  }
  return {static_cast<uint16_t>(std::clamp(x, 0L, kDisplayWidth - 1L)),
          static_cast<uint16_t>(std::clamp(y, 0L, kDisplayHeight - 1L))};
}

TerminalHost::TerminalHost(term::Tty* tty, int in_fd, int out_fd,
                           const term::TerminalAbilities& abilities)
    : tty_(tty), in_fd_(in_fd), out_fd_(out_fd), abilities_(abilities), presenter_(abilities) {}

void TerminalHost::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  if (tty_) {
    tty_->Write(bytes);
  } else {
    term::WriteAll(out_fd_, bytes);
  }
}

void TerminalHost::Show(SvgaPc& pc) { Write(presenter_.Present(pc)); }

void TerminalHost::Receive(std::string_view bytes, uint64_t now_ms) {
  if (!tty_) {
    // Not a terminal: every byte is one key with that character code.
    for (const char b : bytes) {
      const auto c = static_cast<uint8_t>(b);
      const std::optional<term::KeyEvent> key = c < 0x80 ? term::CharKey(c) : std::nullopt;
      queue_.push_back(key ? *key : term::KeyEvent::Key(c, 0));
    }
    return;
  }
  std::string keys;
  filter_.Filter(bytes, keys);
  std::vector<term::KeyEvent> events;
  decoder_.Feed(keys, now_ms, events);
  queue_.insert(queue_.end(), events.begin(), events.end());
}

bool TerminalHost::Hand(SvgaPc& pc, bool one_mouse_change) {
  bool any = false;
  while (!queue_.empty()) {
    const term::KeyEvent e = queue_.front();
    queue_.pop_front();
    any = true;
    switch (e.kind) {
      case term::KeyEvent::Kind::kKey: pc.PushKey(e.ch, e.scan); break;
      // Ctrl-Break: the BIOS puts a keystroke of two zero bytes in the buffer.
      case term::KeyEvent::Kind::kBreak: pc.PushKey(0, 0); break;
      case term::KeyEvent::Kind::kMouse: {
        const auto [x, y] = presenter_.CellToDisplay(e.col, e.row);
        const bool changed = (e.buttons & 7) != buttons_;
        buttons_ = e.buttons & 7;
        pc.SetMouse(buttons_, x, y);
        if (changed && one_mouse_change) return true;
        break;
      }
    }
  }
  return any;
}

void TerminalHost::ApplyResize() {
  resize_at_.reset();
  abilities_ = term::Resized(abilities_, term::GeometryOfTty(out_fd_));
  if (abilities_.protocol == term::PictureProtocol::kSixel && tty_ && presenter_.showing()) {
    // A sixel terminal's largest picture follows its window (up to a limit of its own): it
    // is asked again, and the picture waits for the answer a little while.
    Write(term::SixelAreaQuery());
    filter_.ExpectFence();
    limit_until_ = NowMs() + kResizeSettleMs;
    return;
  }
  presenter_.Resize(abilities_);
}

void TerminalHost::FinishResize() {
  limit_until_.reset();
  const term::PixelSize limit = filter_.sixel_area();
  if (limit.width > 0 && limit.height > 0) abilities_.picture_limit = limit;
  presenter_.Resize(abilities_);
}

// Reads what the input has: at once (wait false) or blocking until something happens (input,
// the decoder's Esc deadline, a resize settling, a signal). Returns false when nothing came.
bool TerminalHost::ReadAvailable(bool wait) {
  if (ended_) return false;
  if (tty_ && wait) {
    std::optional<uint64_t> deadline = decoder_.Deadline();
    for (const auto& at : {resize_at_, limit_until_})
      if (at) deadline = deadline ? std::min(*deadline, *at) : *at;
    std::string in;
    switch (tty_->Wait(deadline, in)) {
      case term::Tty::Wake::kInput:
        Receive(in, NowMs());
        if (limit_until_ && !filter_.Awaiting()) FinishResize();
        return true;
      case term::Tty::Wake::kTimeout: {
        if (limit_until_ && NowMs() >= *limit_until_) FinishResize();
        if (resize_at_ && NowMs() >= *resize_at_) ApplyResize();
        std::vector<term::KeyEvent> events;
        decoder_.Tick(NowMs(), events);
        queue_.insert(queue_.end(), events.begin(), events.end());
        return !events.empty();
      }
      case term::Tty::Wake::kSignal:
        // A resize is acted on once the size has stayed put for a while.
        if (tty_->TakeResize()) resize_at_ = NowMs() + kResizeSettleMs;
        // Back from a stop: the terminal may show anything now, at any size; the picture is
        // fitted and sent again.
        if (tty_->TakeResume()) ApplyResize();
        if (tty_->TakeInterrupt()) {
          queue_.push_back(term::KeyEvent::Break());
          return true;
        }
        return false;
      case term::Tty::Wake::kEof: ended_ = true; return false;
    }
    return false;
  }
  pollfd p{in_fd_, POLLIN, 0};
  int r;
  do r = poll(&p, 1, wait ? -1 : 0);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char buf[4096];
  const ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  Receive(std::string_view(buf, static_cast<size_t>(n)), NowMs());
  return true;
}

void TerminalHost::Deliver(SvgaPc& pc) {
  // Everything typed so far, still waiting in the tty included.
  while (ReadAvailable(false)) {
  }
  Hand(pc, false);
}

void TerminalHost::Idle(SvgaPc& pc) {
  Show(pc);
  if (Hand(pc, true)) return;
  if (ended_) throw ProgramExit{0};
  ReadAvailable(true);
  if (ended_ && queue_.empty()) throw ProgramExit{0};
  Hand(pc, true);
}

void TerminalHost::Finish(SvgaPc& pc) {
  Show(pc);
  Write(presenter_.Remove());
}

void TerminalHost::AwaitLateAnswers(uint64_t ms) {
  if (!tty_ || ended_) return;
  const uint64_t until = NowMs() + ms;
  while (filter_.Awaiting() && NowMs() < until) {
    std::string in;
    const term::Tty::Wake wake = tty_->Wait(until, in);
    if (wake == term::Tty::Wake::kEof) return;
    std::string keys;
    filter_.Filter(in, keys);
  }
  // Whatever the terminal still owes would reach the shell: it is thrown away.
  if (filter_.Awaiting()) tcflush(in_fd_, TCIFLUSH);
}

int RunOnTerminal(int (*program)(), const TerminalRun& run) {
  const int in = run.in_fd, out = run.out_fd;
  const term::TerminalEnvironment& env = run.env;
  const term::TerminalGeometry geometry = term::GeometryOfTty(out);
  std::unique_ptr<term::Tty> tty;
  // A raw terminal on both sides with colour: the one case with mouse reports, key sequences
  // to decode and a probe to send. Without colour nothing is set up and nothing written.
  if (env.input_is_tty && env.output_is_tty && term::DecideColourMode(env) >= term::ColourMode::k16) {
    // The program's text screen after the picture is cleared with the cursor at the top
    // left; the shell's prompt follows on the line below.
    term::Tty::Options options;
    options.mouse = true;
    options.screen_rows = 1;
    options.suspend = true;
    tty = std::make_unique<term::Tty>(in, out, options);
    if (!tty->ok()) tty.reset();
  }
  term::ProbeAnswers answers;
  term::LateAnswerFilter filter;
  std::string typed;
  if (tty && term::ProbeWanted(env))
    answers = term::ProbeTerminal(in, out, env, geometry, run.probe_timeout, filter, typed);
  const term::TerminalAbilities abilities = term::DecideAbilities(env, answers, geometry);

  TerminalHost host(tty.get(), in, out, abilities);
  host.answer_filter() = filter;
  if (!typed.empty()) host.Receive(typed, NowMs());
  PcModel model = TerminalPcModel(abilities);
  if (!tty) model.mouse = Mouse::kNoDriver;  // mouse reports come only from a raw terminal
  SvgaPc pc(model, &host);
  int code;
  {
    BindPc bind(pc);
    code = program();
  }
  host.Finish(pc);
  host.AwaitLateAnswers(200);
  if (tty) tty->Restore();
  return code;
}

int RunOnTerminal(int (*program)()) {
  TerminalRun run;
  run.in_fd = STDIN_FILENO;
  run.out_fd = STDOUT_FILENO;
  run.env = term::EnvironmentOfProcess(run.in_fd, run.out_fd);
  return RunOnTerminal(program, run);
}

}  // namespace picshow
