// Bytes from the terminal -> keys, mouse reports and the terminal's answers to queries: the one
// reader of what a terminal sends.
//
// Keystrokes are what the PC BIOS keyboard service (INT 16h, AH=00h) hands out: a
// character code and a scan code. Extended keys (cursor block, function keys and the
// Alt combinations) always carry character code 0, as that service gives them, grey
// cursor keys included; the keys only the enhanced keyboard has (F11, F12, Ctrl/Alt with
// cursor keys) are reported with their enhanced scan codes, also with character 0.
//
// Answers (DA1, XTVERSION, a palette entry, the window's pixel sizes, the sixel registers and
// area, the kitty graphics answer, a mode report) are taken out of the input once answers are
// expected (ExpectAnswers): what they say is gathered into answers(), and they are never keys.
// A terminal sends each answer in one burst: an answer still unfinished kHeldLimitMs after its
// start came never ends, and is dropped, so that the keys typed after it get through.
//
// The decoder is a pure function of the bytes fed and the time (milliseconds from any
// monotonic clock, injected by the caller): a lone Esc is only known to be the Esc key
// once no further byte has followed it for kEscTimeoutMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/capabilities.h"

namespace term {

// What a terminal's input and its runtime hand a host: the decoder makes keys, breaks and mouse
// reports; the runtime adds what it notices itself.
struct Event {
  enum class Kind : uint8_t {
    kKey,         // ch, scan: a BIOS keystroke
    kMouse,       // col, row, buttons
    kBreak,       // Ctrl-\ or SIGINT: the PC's Ctrl-Break
    kResized,     // the terminal has a new size, and has kept it for the settling time
    kResumed,     // back from a stop: the terminal shows anything now; draw it all again
    kAnswered,    // the answer awaited since Runtime::ExpectAnswer came, or its time is up
    kInputEnded,  // no more input will come (end of a pipe or file, a terminal gone)
  };
  Kind kind = Kind::kKey;
  uint8_t ch = 0;
  uint8_t scan = 0;
  // Mouse: 1-based cell, buttons held after this report (bit 0 left, 1 right, 2 middle,
  // as the mouse driver numbers them).
  uint16_t col = 0;
  uint16_t row = 0;
  uint8_t buttons = 0;

  static Event Key(uint8_t ch, uint8_t scan) { return {Kind::kKey, ch, scan, 0, 0, 0}; }
  static Event Break() { return Of(Kind::kBreak); }
  static Event Mouse(uint16_t col, uint16_t row, uint8_t buttons) {
    return {Kind::kMouse, 0, 0, col, row, buttons};
  }
  static Event Of(Kind kind) { return {kind, 0, 0, 0, 0, 0}; }
  friend bool operator==(const Event&, const Event&) = default;
};

class InputDecoder {
 public:
  static constexpr uint64_t kEscTimeoutMs = 30;
  // A key sequence longer than this is not one the decoder knows; it is dropped.
  static constexpr size_t kMaxSequence = 48;
  // An answer longer than this is none of ours; it is dropped.
  static constexpr size_t kMaxAnswer = 4096;
  static constexpr uint64_t kHeldLimitMs = 100;

  // From now on the terminal's answers are taken out of the input (queries went out).
  void ExpectAnswers() { answers_expected_ = true; }
  bool answers_expected() const { return answers_expected_; }
  // What the answers said since the last TakeAnswers.
  const ProbeAnswers& answers() const { return answers_; }
  ProbeAnswers TakeAnswers() { return std::exchange(answers_, {}); }
  // DA1 answers seen since the decoder was made (each ends a round of queries).
  int fences_seen() const { return fences_seen_; }
  // The largest sixel picture the terminal last reported, 0 where none came.
  PixelSize sixel_area() const { return sixel_area_; }

  // Decodes `bytes`, received at `now_ms`, appending the complete events to `out`.
  // An incomplete sequence at the end is held for the next call.
  void Feed(std::string_view bytes, uint64_t now_ms, std::vector<Event>& out);
  // Called when the time has come (see Deadline): settles a held Esc or partial sequence, or
  // drops an answer whose time is up.
  void Tick(uint64_t now_ms, std::vector<Event>& out);
  // When Tick must be called if no more bytes arrive; empty when nothing is held.
  std::optional<uint64_t> Deadline() const;

 private:
  void Parse(uint64_t now_ms, bool settle, std::vector<Event>& out);
  // Whether the bytes at pending_[pos] (an ESC) are an answer, the start of one, or no answer;
  // a whole answer is taken into answers_ and its length set in `length`.
  enum class Answer : uint8_t { kNone, kWhole, kUnfinished };
  Answer TakeAnswer(size_t pos, size_t& length);
  // Tries to decode one event at pending_[pos]. Returns the bytes used, or 0 when the
  // bytes there are an incomplete prefix (only when !settle).
  size_t DecodeOne(size_t pos, bool settle, std::vector<Event>& out);
  size_t DecodeEscape(size_t pos, bool settle, std::vector<Event>& out);
  size_t DecodeCsi(size_t pos, size_t body, bool settle, std::vector<Event>& out);
  size_t DecodeUtf8(size_t pos, bool settle, std::vector<Event>& out);

  std::string pending_;
  uint64_t last_byte_ms_ = 0;
  uint8_t mouse_buttons_ = 0;
  bool answers_expected_ = false;
  std::optional<uint64_t> held_since_;  // when the unfinished answer at the front began
  ProbeAnswers answers_;
  int fences_seen_ = 0;
  PixelSize sixel_area_;
};

// The keystroke the BIOS gives for a printable or control character typed without Alt
// (ASCII 00h-7Fh; 7Fh and 08h are Backspace). Empty for Ctrl-\ (a break, not a key).
std::optional<Event> CharKey(uint8_t c);

}  // namespace term
