// The emulated Super VGA PC that picshow runs on: conventional memory with the BIOS data
// area, the video ROM and the text buffer; a VGA with four 64 KiB bit planes behind the
// window at A000h, its sequencer, graphics controller, CRTC, attribute palette and DAC;
// the registers and BIOS calls of the Super VGA family it models; the BIOS
// keyboard buffer; a mouse driver; and a millisecond clock.
//
// What the PC is made of is a PcModel that a test (or main) chooses. The PC changes state
// instantly. When the program polls for input and finds none, the PC goes idle: a Host
// (the real terminal) blocks until something may have changed; without one the PC plays
// its own script of keys and mouse buttons at given times on a virtual clock, and ends the
// program (ProgramExit) once the script has nothing more to give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vga/colour.h"

namespace picshow {

// The processor registers that a software interrupt takes and returns.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, di = 0, es = 0;
  bool zf = false;  // INT 16h AH=01h: set when no keystroke is waiting

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = Lo(ax, v); }
  void set_ah(uint8_t v) { ax = Hi(ax, v); }
  void set_bl(uint8_t v) { bx = Lo(bx, v); }
  void set_bh(uint8_t v) { bx = Hi(bx, v); }
  void set_cl(uint8_t v) { cx = Lo(cx, v); }
  void set_ch(uint8_t v) { cx = Hi(cx, v); }
  void set_dl(uint8_t v) { dx = Lo(dx, v); }
  void set_dh(uint8_t v) { dx = Hi(dx, v); }

 private:
  static uint16_t Lo(uint16_t w, uint8_t v) { return static_cast<uint16_t>((w & 0xFF00) | v); }
  static uint16_t Hi(uint16_t w, uint8_t v) {
    return static_cast<uint16_t>((w & 0x00FF) | (v << 8));
  }
};

// The Super VGA chip on the board. The VESA BIOS Extension and the Everex BIOS are
// separate: any chip may carry a VESA BIOS, and Everex boards carry a chip of another maker.
enum class Chip : uint8_t {
  kNone,  // a plain VGA
  kAti,
  kCompaq,
  kNcr,
  kTrident,
  kVideoSeven,
  kGenoa,
  kCirrus,
  kParadise,
  kChipsTech,
  kTsengEt4000,
  kTsengEt3000,
  kAhead,
  kOak,
};

// The monochrome adapter answering at 3B4h/3BAh, if any.
enum class MonoCard : uint8_t { kNone, kMda, kHercules };

enum class Mouse : uint8_t {
  kNoDriver,  // the INT 33h vector's segment is 0
  kNoMouse,   // a driver that finds no mouse at its reset
  kPresent,   // a two-button mouse
};

struct PcModel {
  // ---- The display adapter ------------------------------------------------------------
  bool vga = true;  // a VGA (with planes at A000h); false for the older adapters below
  Chip chip = Chip::kNone;
  bool vesa_bios = false;
  bool everex_bios = false;
  uint8_t trident_version = 3;  // sequencer register 0Bh
  uint8_t cirrus_id = 0xA8;     // CRTC register 1Fh with register 0Ch at 0
  bool ahead_b = false;         // Ahead "B" answers 21h, "A" 20h
  // ---- What the adapter identification sees --------------------------------------------
  // INT 10h AX=1A00h: active and alternate display-combination codes, when the BIOS has it.
  std::optional<std::array<uint8_t, 2>> display_combination = std::array<uint8_t, 2>{8, 0};
  // INT 10h AH=12h BL=10h: the EGA switch setting returned in CL, when the BIOS has it.
  std::optional<uint8_t> ega_switches = 0x09;
  bool colour_crtc = true;          // a CRTC at 3D4h/3D5h
  MonoCard mono = MonoCard::kNone;  // a CRTC at 3B4h/3B5h and the status port 3BAh
  uint8_t hercules_id = 0;          // bits 4-6 of the Hercules status port
  uint16_t crtc_base = 0x3D4;       // the BIOS data area's word at 0040:0063
  uint8_t initial_mode = 3;         // the BIOS's current mode at start
  // ---- Input ---------------------------------------------------------------------------
  Mouse mouse = Mouse::kNoDriver;
};

// Ready-made models.
PcModel SvgaModel(Chip chip);  // a VGA colour system with this chip
PcModel PlainVga();            // a VGA of no Super VGA family

// The one way the program ends early: thrown when the PC's input has run out while the
// program waits, and caught by the program's entry procedure.
struct ProgramExit {
  int code = 0;
};

class SvgaPc;
struct ChipFamily;  // what a Super VGA family adds to the VGA (svga_pc.cpp)
enum class RegisterFile : uint8_t;

// What stands outside the PC: the user's terminal. It is called when the program polls
// for input and finds none; it shows the PC's state, blocks until input may have arrived
// and feeds it in (PushKey, SetMouse), or throws ProgramExit when its input has ended.
class Host {
 public:
  virtual ~Host() = default;
  virtual void Idle(SvgaPc& pc) = 0;
  // Feeds in, without waiting, the input that has already arrived: what the keyboard and
  // mouse interrupts would have delivered by now. Called before interrupts are disabled.
  virtual void Deliver(SvgaPc&) {}
};

// A recorded INT 10h call: the registers as the program passed them.
struct VideoCall {
  uint16_t ax, bx, cx, dx;
};

class SvgaPc {
 public:
  explicit SvgaPc(const PcModel& model = {}, Host* host = nullptr);
  SvgaPc(const SvgaPc&) = delete;
  SvgaPc& operator=(const SvgaPc&) = delete;

  const PcModel& model() const { return model_; }

  // ---- Memory: segment and offset, as the processor forms an address -------------------
  uint8_t ReadByte(uint16_t seg, uint16_t off);
  void WriteByte(uint16_t seg, uint16_t off, uint8_t v);
  uint16_t ReadWord(uint16_t seg, uint16_t off);
  void WriteWord(uint16_t seg, uint16_t off, uint16_t v);

  // ---- I/O ports ---------------------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t v);

  // ---- Software interrupts ----------------------------------------------------------------
  void Int10(Regs& r);
  void Int16(Regs& r);
  void Int33(Regs& r);
  void DisableInterrupts() {
    if (host_ && interrupts_enabled_) host_->Deliver(*this);
    interrupts_enabled_ = false;
  }
  void EnableInterrupts();

  // ---- The VGA's state, for tests and the front end -------------------------------------
  static constexpr size_t kPlaneSize = 65536;
  std::array<std::array<uint8_t, kPlaneSize>, 4> planes{};
  std::array<uint8_t, 16> attribute_palette{};
  std::array<uint8_t, 768> dac{};  // 256 entries of red, green, blue, 6 bits each
  bool refresh_on = true;          // INT 10h AH=12h BL=36h
  bool planar_800x600 = false;     // the 800 x 600 16-colour mode is set
  uint8_t current_mode() const { return ram_[kBdaMode]; }
  // What the screen shows for each of the 16 colour numbers now: the colour through the
  // attribute palette and the DAC, 8 bits a component.
  std::array<vga::Rgb, 16> ScreenColours() const {
    return vga::ColoursShown(attribute_palette, dac);
  }
  // The colour number of pixel (x, row) of the 800 x 600 mode, from the four planes.
  uint8_t Pixel(int x, int row) const;
  std::array<uint8_t, 256> sequencer{};
  std::array<uint8_t, 256> graphics{};
  std::array<uint8_t, 256> crtc{};
  // See every INT 10h call (the registers as the program passed them) and every OUT
  // before the PC acts on it: tests record traces here; the program sets neither.
  std::function<void(const VideoCall&)> video_call_monitor;
  std::function<void(uint16_t port, uint8_t value)> port_write_monitor;

  // ---- Keyboard and mouse -----------------------------------------------------------------
  // A keystroke typed now goes into the BIOS buffer (dropped when the buffer is full).
  void PushKey(uint8_t ch, uint8_t scan);
  size_t KeysWaiting();
  void SetMouse(uint16_t buttons, uint16_t x = 0, uint16_t y = 0);
  bool mouse_pointer_shown() const { return mouse_pointer_level_ >= 0; }
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // The script played when there is no Host: events at times on the virtual clock. An
  // event whose time has come is delivered at once; later ones when the program is idle.
  void ScheduleKey(uint64_t at_ms, uint8_t ch, uint8_t scan);
  void ScheduleMouse(uint64_t at_ms, uint16_t buttons, uint16_t x = 0, uint16_t y = 0);
  uint64_t now_ms() const { return now_ms_; }
  bool input_exhausted() const { return input_exhausted_; }

 private:
  struct Event {
    uint64_t at_ms;
    bool key;
    uint8_t ch, scan;
    uint16_t buttons, x, y;
  };

  // The BIOS data area at 0040:0000, and its byte holding the current video mode.
  static constexpr uint32_t kBda = 0x400;
  static constexpr uint32_t kBdaMode = 0x449;

  enum class Access : uint8_t { kRead, kWrite };
  // A mode set clears video memory unless the caller sets the keep-memory bit.
  enum class VideoMemory : uint8_t { kClear, kKeep };
  static VideoMemory MemoryBit(unsigned keep_bit) {
    return keep_bit ? VideoMemory::kKeep : VideoMemory::kClear;
  }

  uint8_t* MemoryAt(uint32_t linear, Access access);
  uint8_t ReadPlanar(uint32_t offset);
  void WritePlanar(uint32_t offset, uint8_t v);
  std::array<uint8_t, 256>& File(RegisterFile file);
  uint8_t ReadIndexed(RegisterFile file, uint8_t index);
  void WriteIndexed(RegisterFile file, uint8_t index, uint8_t v);
  bool SegmentPortOpen() const;
  bool SetMode(uint8_t mode, VideoMemory memory);
  bool Set800x600(uint8_t mode_byte, VideoMemory memory);
  void ClearVideo();
  uint16_t RamWord(uint32_t linear) const;
  void SetRamWord(uint32_t linear, uint16_t v);
  static uint16_t NextKbdSlot(uint16_t slot);
  static bool IsKbdSlot(uint16_t slot);
  void Schedule(const Event& e);
  void Idle();
  void Deliver();

  PcModel model_;
  const ChipFamily& family_;
  Host* host_;
  // The first megabyte, zeroed by the allocator (calloc) rather than written: pages the PC
  // never touches are never paged in.
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> ram_;
  std::vector<uint8_t> banked_vram_;  // the memory behind a banked window, if the family has one
  uint8_t sequencer_index_ = 0, graphics_index_ = 0, crtc_index_ = 0, mono_crtc_index_ = 0,
          oak_index_ = 0;
  std::array<uint8_t, 256> mono_crtc_{};
  std::array<uint8_t, 4> latches_{};
  uint8_t oak_regs_[256] = {};
  uint8_t tseng_segment_ = 0;
  uint8_t tseng_key_step_ = 0;  // 1 after 03h went to 3BFh, 2 once A0h followed at 3D8h
  uint32_t status_reads_ = 0;
  bool interrupts_enabled_ = true;
  uint16_t mouse_buttons_ = 0, mouse_x_ = 0, mouse_y_ = 0;
  int mouse_pointer_level_ = -1;
  bool buttons_seen_ = false;  // the last mouse read found a button down
  std::deque<Event> script_;
  uint64_t now_ms_ = 0;
  bool input_exhausted_ = false;
};

}  // namespace picshow
