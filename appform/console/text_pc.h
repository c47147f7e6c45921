// The emulated text-mode PC that appform runs on: a VGA in 80 x 25 colour text mode,
// the BIOS keyboard buffer, the VGA DAC behind ports 3C7h-3C9h, DOS file services over
// POSIX, the console device "con", Ctrl-Break and a millisecond clock.
//
// The PC changes state instantly. Whenever the program waits (for time or for a key) it
// hands control to its Host, which shows the state (a real terminal) or plays a script
// (tests) and feeds keys in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vga/colour.h"

namespace appform {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// One character cell of text memory: the code page 437 byte and its attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = 0x20;
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One BIOS keystroke as INT 16h AH=00h returns it: AL the character code, AH the scan code.
// Extended keys (cursor and function keys) have character code 0 (or E0h on the enhanced
// keyboard's grey keys); Ctrl-Break puts 0000h into the buffer.
struct Keystroke {
  uint8_t ch = 0;
  uint8_t scan = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The one way a program ends: thrown by the PC's exit service and caught by main (or a
// test), carrying the exit code that DOS would hand to the parent.
struct ProgramExit {
  int code = 0;
};

// The text modes of the BIOS's mode set: 0-3 (colour) and 7 (monochrome).
constexpr bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

class TextPc;

// Monotonic milliseconds. The real clock in the program (the host's, over the terminal
// runtime's clock); a virtual one in tests and where nothing is drawn.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() const = 0;
};

class VirtualClock final : public Clock {
 public:
  uint64_t NowMs() const override { return now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  void AdvanceTo(uint64_t t) {
    if (t > now_) now_ = t;
  }

 private:
  uint64_t now_ = 0;
};

// What stands outside the PC: the user's terminal, standard input, or a test script.
class Host {
 public:
  virtual ~Host() = default;
  // The program waits. With a deadline it waits for time: return once the clock has
  // reached it (keys that arrive meanwhile go into the BIOS buffer with pc.PushKey).
  // Without a deadline it waits for a key: return once pc has a key in its buffer or a
  // break request; a host whose input has run out calls pc.RequestBreak().
  // The host shows the PC's current state before it blocks (present on wait).
  virtual void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) = 0;
  // The program is about to end: show the final state.
  virtual void Present(TextPc&) {}
};

// State of the VGA DAC's port interface: a write index with its colour cycle
// (red, green, blue, then the index advances) and likewise a read index.
struct DacPorts {
  std::array<uint8_t, 768> rgb{};  // 256 entries of red, green, blue; 6 bits each
  uint8_t write_index = 0;
  uint8_t write_step = 0;  // 0 red, 1 green, 2 blue
  std::array<uint8_t, 3> latch{};
  uint8_t read_index = 0;
  uint8_t read_step = 0;
};

// A file written in place of another (dos_files.cpp): it replaces its target when its
// handle is closed, and is removed if that never happens.
struct PendingReplace;

// A DOS file handle's backing: a POSIX descriptor or the console device.
struct DosHandle {
  bool open = false;
  bool device = false;       // the console device "con"
  bool null_device = false;  // the device "nul": swallows writes, reads as end of file
  bool standard = false;     // handles 0-4: standard input, output, error, aux, printer
  int fd = -1;
  std::shared_ptr<PendingReplace> replace;  // set when fd is a file that replaces another
};

class TextPc {
 public:
  TextPc(Clock& clock, Host& host);
  ~TextPc();
  TextPc(const TextPc&) = delete;
  TextPc& operator=(const TextPc&) = delete;

  Clock& clock() { return clock_; }
  Host& host() { return host_; }

  // ---- Text screen (video memory of page 0), cursor and video mode ----------------
  std::array<Cell, kColumns * kRows> cells{};
  Cell& At(int col, int row) {
    return cells[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
  }
  const Cell& At(int col, int row) const {
    return cells[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
  }
  int cursor_col = 1;  // 1-based
  int cursor_row = 1;
  uint8_t cursor_start = 0x06;  // INT 10h AH=01h: CH (bit 5 hides the cursor), CL
  uint8_t cursor_end = 0x07;
  uint8_t video_mode = 3;
  bool CursorVisible() const { return (cursor_start & 0x20) == 0; }
  // The attribute controller's 16 palette registers: text colour -> DAC entry.
  std::array<uint8_t, 16> attribute_palette = vga::kDefaultAttributePalette;
  DacPorts dac;
  uint32_t bells = 0;  // how many times the bell sounded
  // How many times the whole screen was cleared (a mode set, the console's erase), and the
  // attribute of the blanks it was last cleared to.
  uint32_t clears = 0;
  uint8_t cleared_attr = 0x07;
  // Every cell a blank in `attr`; counted in `clears`.
  void ClearScreen(uint8_t attr);

  // ---- BIOS video services (INT 10h) -----------------------------------------------
  // AH=00h. A text mode (0-3, 7) clears the screen to blanks in attribute 07h, homes the
  // cursor, sets the underline cursor 06h-07h, the default attribute palette and loads
  // the 64 standard text colours into DAC entries 0-63. A graphics mode only records the
  // mode number: appform never draws in one.
  void BiosSetMode(uint8_t mode);
  uint8_t BiosGetMode() const { return video_mode; }  // AH=0Fh
  void BiosSetCursorShape(uint8_t ch, uint8_t cl);    // AH=01h
  void BiosSetCursorPos(int col, int row);  // AH=02h (1-based here); off-screen is ignored
  Cell BiosReadCell() const;                // AH=08h: cell under the cursor
  // AH=06h, AL=1 over the whole screen: every row moves up one, the bottom row is blank
  // in fill_attr. The cursor stays where it is.
  void BiosScrollUp(uint8_t fill_attr);
  void BiosBell();  // the teletype bell (07h)

  // ---- VGA ports ------------------------------------------------------------------
  // 3C7h (write: read index; read: DAC state, 03h after a read index, 00h after a write
  // index), 3C8h (write index), 3C9h (data). Other ports read as FFh and ignore writes.
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port);
  // Sees every port write before the PC acts on it (tests record port traces here).
  std::function<void(uint16_t port, uint8_t value)> port_write_monitor;
  // DAC entry i as red, green, blue (6 bits each): what the screen shows for entry i.
  std::array<uint8_t, 3> DacEntry(uint8_t i) const {
    return {dac.rgb[i * 3u], dac.rgb[i * 3u + 1], dac.rgb[i * 3u + 2]};
  }
  // What the screen shows for each of the 16 text colours now: the colour through the
  // attribute palette and the DAC, 8 bits a component. Bit 7 of an attribute is blink,
  // so a background takes colours 0-7 of these.
  std::array<vga::Rgb, 16> ScreenColours() const {
    return vga::ColoursShown(attribute_palette, dac.rgb);
  }

  // ---- BIOS keyboard (INT 16h) and Ctrl-Break (INT 1Bh) ----------------------------
  std::deque<Keystroke> key_buffer;
  bool break_request = false;  // set by the Ctrl-Break hook, tested by the console
  void PushKey(Keystroke k) { key_buffer.push_back(k); }
  // Ctrl-Break: the BIOS puts 0000h into the buffer and calls INT 1Bh, whose hook sets
  // the request flag.
  void RequestBreak();
  bool KeyAvailable() const { return !key_buffer.empty(); }  // AH=01h
  // AH=00h: waits through the host until a key is there. As function 00h does, a grey
  // key of the enhanced keyboard (E0h with a scan code) comes back with character code 0.
  // A host that returns from a key wait with the buffer still empty has no more input:
  // the PC then takes it as Ctrl-Break, so a read never waits forever, and notes it in
  // input_ran_out, so the ending can be told from a Ctrl-Break typed.
  Keystroke ReadKey();
  bool input_ran_out = false;

  // ---- Time ---------------------------------------------------------------------------
  void WaitMs(uint16_t ms);  // 0 returns at once; keys meanwhile stay in the buffer

  // ---- DOS file services (INT 21h) ------------------------------------------------
  // Each returns the DOS error code: 0 on success, else one of the codes below
  // (DosErrorFromErrno tells which failure gives which).
  int DosCreate(const std::string& name, uint16_t& handle);                      // AH=3Ch, CX=0
  int DosOpen(const std::string& name, uint8_t access, uint16_t& handle);        // AH=3Dh
  int DosRead(uint16_t handle, uint8_t* buf, size_t n, size_t& got);             // AH=3Fh
  int DosWrite(uint16_t handle, const uint8_t* buf, size_t n, size_t& written);  // AH=40h
  int DosClose(uint16_t handle);                                                 // AH=3Eh
  int DosDeviceInfo(uint16_t handle, uint16_t& info);                            // AX=4400h
  // The console device's driver: every byte DOS writes to "con" goes here. Installed by
  // the ANSI driver; without one, "con" swallows its output.
  std::function<void(const uint8_t*, size_t)> con_device;
  // Where DOS standard output goes (the "Runtime error " report).
  std::function<void(const std::string&)> stdout_sink;
  size_t max_open_files = 20;  // the process's handle table: handles 0-4 are the standard
                               // devices, so files get handles 5 and up below this limit
  // How many file handles (5 and up) are open now.
  size_t OpenFileCount() const;

  // ---- Ending -----------------------------------------------------------------------
  [[noreturn]] void Exit(int code);  // INT 21h AH=4Ch: presents and throws ProgramExit

 private:
  int AllocateHandle(uint16_t& handle);
  int OpenHandle(const std::string& name, int posix_flags, uint16_t& handle);
  DosHandle* FindHandle(uint16_t handle);

  Clock& clock_;
  Host& host_;
  std::vector<DosHandle> handles_;
  bool dac_state_read_ = false;            // the last index written was the read index
  std::optional<uint64_t> last_wait_end_;  // deadline of the previous timed wait
};

// The DOS error codes the file services return.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidAccessCode = 12;
inline constexpr int kDiskFull = 101;  // the runtime's code for a write that stored fewer bytes
inline constexpr int kHardwareFailure = 162;  // critical error 0Ch, general failure, plus 150

// The DOS error code for a failed POSIX call: ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3;
// EMFILE, ENFILE 4; EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EBUSY, ENXIO 5; EBADF 6;
// ENOSPC, EFBIG, EDQUOT 101; EIO 162; anything else 5. The open services refine ENOENT to
// 3 when a directory on the way is missing.
int DosErrorFromErrno(int posix_errno);

}  // namespace appform
