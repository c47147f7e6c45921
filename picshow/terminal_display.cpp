#include "picshow/terminal_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "picshow/platform/pc_bus.h"
#include "terminal/kitty_encoder.h"
#include "terminal/renderer.h"
#include "terminal/sixel_encoder.h"
#include "terminal/symbol_picture.h"
#include "terminal/tty.h"

namespace picshow {
namespace {

constexpr std::uint32_t kKittyImageId = 6;
constexpr term::PixelSize kDisplay{kDisplayWidth, kDisplayHeight};

// Synchronized output around a whole picture or its removal: a terminal that knows the
// mode shows the result at once, others ignore it.
constexpr const char* kBeginFrame = "\x1b[?2026h";
constexpr const char* kEndFrame = "\x1b[?2026l";

uint64_t NowMs() { return term::MonotonicMs(); }

}  // namespace

PcModel TerminalPcModel(const term::PictureCapabilities& caps) {
  PcModel m = PlainVga();
  if (caps.protocol == term::PictureProtocol::none) return m;  // no family: no mode to set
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

std::string PicturePresenter::Present(const SvgaPc& pc) {
  if (caps_.protocol == term::PictureProtocol::none) return {};
  if (pc.planar_800x600 && pc.refresh_on && !showing_) {
    showing_ = true;
    return PictureBytes(DisplayedImage(pc));
  }
  if (!pc.planar_800x600 && showing_) {
    // Back in text mode: the mode set cleared the screen; the cursor is at the top left.
    showing_ = false;
    std::string out = kBeginFrame;
    if (caps_.protocol == term::PictureProtocol::kitty) out += term::KittyDelete(kKittyImageId);
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
    out += kEndFrame;
    return out;
  }
  return {};
}

std::string PicturePresenter::PictureBytes(const term::IndexedImage& image) {
  // The mode set clears the screen; the cursor is hidden while the picture shows.
  std::string out = kBeginFrame;
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  switch (caps_.protocol) {
    case term::PictureProtocol::sixel: {
      // A sixel picture leaves the cursor on the text line below it; one line is kept free
      // at the bottom so that this never scrolls the terminal.
      term::PixelSize area = caps_.area;
      if (caps_.cell.height > 0 && area.height > caps_.cell.height) area.height -= caps_.cell.height;
      shown_ = term::FitPicture(kDisplay, area);
      term::EncodeSixel(shown_ == kDisplay ? image : term::ScaleIndexed(image, shown_), out);
      break;
    }
    case term::PictureProtocol::kitty: {
      shown_ = term::FitPicture(kDisplay, caps_.area);
      term::RgbImage rgb = term::ToRgb(image);
      if (!(shown_ == kDisplay)) rgb = term::ScaleRgb(rgb, shown_);
      term::EncodeKitty(rgb, {kKittyImageId, true}, out);
      break;
    }
    case term::PictureProtocol::symbols: {
      const term::SymbolArea area{caps_.columns, caps_.rows, caps_.cell};
      shown_ = term::SymbolPictureCells(kDisplay, area);
      const auto rows = term::RenderSymbols(term::ToRgb(image), caps_.colours, area);
      for (size_t i = 0; i < rows.size(); ++i) {
        out += "\x1b[" + std::to_string(i + 1) + ";1H";
        out += rows[i];
      }
      break;
    }
    case term::PictureProtocol::none: break;
  }
  out += kEndFrame;
  return out;
}

std::pair<uint16_t, uint16_t> PicturePresenter::CellToDisplay(int col, int row) const {
  long x = 0, y = 0;
  if (shown_.width > 0 && shown_.height > 0) {
    if (caps_.protocol == term::PictureProtocol::symbols) {
      x = (col - 1L) * kDisplayWidth / shown_.width;
      y = (row - 1L) * kDisplayHeight / shown_.height;
    } else {
      const long cw = caps_.cell.width > 0 ? caps_.cell.width : 8;
      const long ch = caps_.cell.height > 0 ? caps_.cell.height : 16;
      x = (col - 1L) * cw * kDisplayWidth / shown_.width;
      y = (row - 1L) * ch * kDisplayHeight / shown_.height;
    }
  }
  return {static_cast<uint16_t>(std::clamp(x, 0L, kDisplayWidth - 1L)),
          static_cast<uint16_t>(std::clamp(y, 0L, kDisplayHeight - 1L))};
}

TerminalHost::TerminalHost(term::Tty* tty, int in_fd, int out_fd,
                           const term::PictureCapabilities& caps)
    : tty_(tty), in_fd_(in_fd), out_fd_(out_fd), presenter_(caps) {}

void TerminalHost::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  if (tty_) {
    tty_->Write(bytes);
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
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
  std::vector<term::KeyEvent> events;
  decoder_.Feed(bytes, now_ms, events);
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

// Reads what the input has: at once (wait false) or blocking until something happens (input,
// the decoder's Esc deadline, a signal). Returns false when nothing came.
bool TerminalHost::ReadAvailable(bool wait) {
  if (ended_) return false;
  if (tty_ && wait) {
    std::string in;
    switch (tty_->Wait(decoder_.Deadline(), in)) {
      case term::Tty::Wake::kInput: Receive(in, NowMs()); return true;
      case term::Tty::Wake::kTimeout: {
        std::vector<term::KeyEvent> events;
        decoder_.Tick(NowMs(), events);
        queue_.insert(queue_.end(), events.begin(), events.end());
        return !events.empty();
      }
      case term::Tty::Wake::kSignal:
        tty_->TakeResize();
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
  if (!tty_ && presenter_.showing()) Write("\x1b[?25h");
}

int RunOnTerminal(int (*program)()) {
  const int in = STDIN_FILENO, out = STDOUT_FILENO;
  const term::PictureEnvironment env = term::EnvironmentOfProcess(in, out);
  std::unique_ptr<term::Tty> tty;
  std::string answers;
  // A raw terminal on both sides, worth asking about pictures: the one case with mouse
  // reports, key sequences to decode and a probe to send.
  if (term::ProbeWanted(env)) {
    // The program's text screen after the picture is cleared with the cursor at the top
    // left; the shell's prompt follows on the line below.
    tty = std::make_unique<term::Tty>(in, out, term::Tty::Options{true, 1});
    if (!tty->ok()) tty.reset();
  }
  if (tty) answers = term::ExchangeProbe(in, out, term::kProbeTimeout);
  const term::PictureCapabilities caps = term::DecidePictureCapabilities(
      env, term::ParseProbeAnswers(answers), term::GeometryOfTty(out));

  TerminalHost host(tty.get(), in, out, caps);
  PcModel model = TerminalPcModel(caps);
  if (!tty) model.mouse = Mouse::kNoDriver;  // mouse reports come only from a raw terminal
  SvgaPc pc(model, &host);
  int code;
  {
    BindPc bind(pc);
    code = program();
  }
  host.Finish(pc);
  if (tty) tty->Restore();
  return code;
}

}  // namespace picshow
