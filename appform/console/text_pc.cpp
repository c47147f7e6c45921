// The emulated text-mode PC: video memory, cursor, DAC ports, keyboard buffer, clock and
// the program's ending. The DOS file services live in dos_files.cpp.
#include "appform/console/text_pc.h"

#include <unistd.h>

#include <algorithm>

namespace appform {

TextPc::TextPc(Clock& clock, Host& host) : clock_(clock), host_(host) {
  // The power-on state the program finds: colour text mode 3, blank screen, cursor home.
  BiosSetMode(3);
  handles_.resize(5);
  for (DosHandle& h : handles_) {
    h.open = true;
    h.standard = true;
  }
}

TextPc::~TextPc() {
  // A program ending through an error leaves its file open, as DOS would close it at
  // exit; so does this PC when it goes.
  for (DosHandle& h : handles_) {
    if (h.open && h.fd >= 0) ::close(h.fd);
  }
}

// ---- Video ---------------------------------------------------------------------------

void TextPc::BiosSetMode(uint8_t mode) {
  video_mode = mode;
  if (!IsTextMode(mode)) return;
  ClearScreen(0x07);
  cursor_col = 1;
  cursor_row = 1;
  cursor_start = 0x06;
  cursor_end = 0x07;
  // The VGA BIOS loads the EGA's 64 colours into DAC entries 0-63, which the default
  // attribute palette selects from; entries 64-255 keep what they held.
  attribute_palette = vga::kDefaultAttributePalette;
  std::copy(vga::kDefaultDac.begin(), vga::kDefaultDac.end(), dac.rgb.begin());
}

void TextPc::ClearScreen(uint8_t attr) {
  cells.fill(Cell{0x20, attr});
  ++clears;
  cleared_attr = attr;
}

void TextPc::BiosSetCursorShape(uint8_t ch, uint8_t cl) {
  cursor_start = ch;
  cursor_end = cl;
}

void TextPc::BiosSetCursorPos(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return;
  cursor_col = col;
  cursor_row = row;
}

Cell TextPc::BiosReadCell() const { return At(cursor_col, cursor_row); }

void TextPc::BiosScrollUp(uint8_t fill_attr) {
  std::copy(cells.begin() + kColumns, cells.end(), cells.begin());
  std::fill(cells.end() - kColumns, cells.end(), Cell{0x20, fill_attr});
}

void TextPc::BiosBell() { ++bells; }

// ---- DAC ports -------------------------------------------------------------------------
//
//   3C7h write  read index: the next three reads of 3C9h give red, green, blue of it
//   3C8h write  write index: the next three writes to 3C9h set red, green, blue of it
//   3C9h        data; after blue the index advances by one (255 wraps to 0)
//
// The DAC keeps 6 bits of each component; the upper two bits of a write are dropped.

void TextPc::Out(uint16_t port, uint8_t value) {
  if (port_write_monitor) port_write_monitor(port, value);
  switch (port) {
    case 0x3C7:
      dac.read_index = value;
      dac.read_step = 0;
      dac_state_read_ = true;
      break;
    case 0x3C8:
      dac.write_index = value;
      dac.write_step = 0;
      dac_state_read_ = false;
      break;
    case 0x3C9:
      dac.latch[dac.write_step] = value & 0x3F;
      if (++dac.write_step == 3) {
        uint8_t* entry = &dac.rgb[dac.write_index * 3];
        entry[0] = dac.latch[0];
        entry[1] = dac.latch[1];
        entry[2] = dac.latch[2];
        dac.write_step = 0;
        ++dac.write_index;
      }
      break;
    default:
      break;
  }
}

uint8_t TextPc::In(uint16_t port) {
  switch (port) {
    case 0x3C7:
      return dac_state_read_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac.write_index;
    case 0x3C9: {
      const uint8_t v = dac.rgb[dac.read_index * 3u + dac.read_step];
      if (++dac.read_step == 3) {
        dac.read_step = 0;
        ++dac.read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

// ---- Keyboard and time -------------------------------------------------------------------

void TextPc::RequestBreak() {
  key_buffer.push_back(Keystroke{0, 0});
  break_request = true;
}

Keystroke TextPc::ReadKey() {
  if (key_buffer.empty()) {
    host_.Wait(*this, std::nullopt);
    if (key_buffer.empty()) {
      input_ran_out = true;
      RequestBreak();
    }
  }
  Keystroke k = key_buffer.front();
  key_buffer.pop_front();
  if (k.ch == 0xE0 && k.scan != 0) k.ch = 0;
  return k;
}

void TextPc::WaitMs(uint16_t ms) {
  if (ms == 0) return;
  // The PC does its work between two waits in no time; what the host spends showing a
  // frame or waking up is not the program's time. A wait that begins within a few
  // milliseconds of the previous one's end therefore counts from that end, so that a run
  // of fade steps keeps the PC's pace (75 steps of 24 ms take 1800 ms) instead of adding
  // the host's overhead at every step.
  constexpr uint64_t kChainSlackMs = 5;
  uint64_t start = clock_.NowMs();
  if (last_wait_end_ && start >= *last_wait_end_ && start - *last_wait_end_ <= kChainSlackMs) {
    start = *last_wait_end_;
  }
  const uint64_t deadline = start + ms;
  while (clock_.NowMs() < deadline) host_.Wait(*this, deadline);
  last_wait_end_ = deadline;
}

// ---- Ending ------------------------------------------------------------------------------

void TextPc::Exit(int code) {
  host_.Present(*this);
  throw ProgramExit{code};
}

}  // namespace appform
