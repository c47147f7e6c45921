#include "terminal/input_decoder.h"

#include <algorithm>
#include <array>

#include "terminal/sequences.h"
#include "vga/cp437.h"
#include "vga/utf8.h"

namespace term {

using vga::UnicodeToCp437;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr char kBel = '\x07';

// A control sequence as it came back: ESC [ marker? params intermediate? final.
struct Csi {
  char marker = 0;        // '?' or another private marker, 0 when none
  char intermediate = 0;  // the last intermediate byte ('$' in DECRPM), 0 when none
  std::vector<int> params;
  char final = 0;
};

int Param(const Csi& csi, std::size_t i) { return i < csi.params.size() ? csi.params[i] : 0; }

// Parses a CSI sequence starting right after "ESC [" at `at`; `complete` tells whether its
// final byte came. Returns where the scan goes on: after the final byte, at the end when the
// bytes end first, or at a byte that cannot belong to the sequence.
std::size_t ParseCsi(std::string_view s, std::size_t at, Csi& csi, bool& complete) {
  complete = false;
  if (at < s.size() && s[at] >= 0x3C && s[at] <= 0x3F) csi.marker = s[at++];
  long value = 0;
  bool have = false;
  for (; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 1000000L);
      have = true;
    } else if (c == ';' || c == ':') {
      if (csi.params.size() < 32) csi.params.push_back(static_cast<int>(value));
      value = 0;
      have = false;
    } else if (c >= 0x20 && c <= 0x2F) {
      csi.intermediate = static_cast<char>(c);
    } else if (c >= 0x40 && c <= 0x7E) {
      if ((have || !csi.params.empty()) && csi.params.size() < 32)
        csi.params.push_back(static_cast<int>(value));
      csi.final = static_cast<char>(c);
      complete = true;
      return at + 1;
    } else {
      return at;
    }
  }
  return at;
}

// Whether a complete CSI sequence is one of the answers to our queries (no key the terminal
// sends looks like one), and what it says.
bool TakeCsi(const Csi& csi, ProbeAnswers* answers) {
  if (csi.marker == '?' && csi.final == 'c' && csi.intermediate == 0) {
    if (answers) {
      // The class code first (62 a VT220, 6 the Linux console's VT102), then the
      // attributes, each a whole number: 4 is sixel, never the 4 of 64 or of 42.
      ++answers->fences;
      answers->device_class = Param(csi, 0);
      answers->attributes.assign(csi.params.begin() + (csi.params.empty() ? 0 : 1),
                                 csi.params.end());
    }
    return true;
  }
  if (csi.marker == 0 && csi.final == 't' && csi.intermediate == 0) {
    const int what = Param(csi, 0);
    if (what != 4 && what != 6 && what != 8) return false;
    if (answers && csi.params.size() >= 3) {
      const PixelSize size{Param(csi, 2), Param(csi, 1)};
      if (what == 4) answers->text_area = size;
      if (what == 6) answers->cell = size;
    }
    return true;
  }
  if (csi.marker == '?' && csi.final == 'S' && csi.intermediate == 0) {
    // XTSMGRAPHICS: item ; status (0 = success) ; values
    if (answers && Param(csi, 1) == 0) {
      if (Param(csi, 0) == 1 && csi.params.size() >= 3) answers->colour_registers = Param(csi, 2);
      if (Param(csi, 0) == 2 && csi.params.size() >= 4)
        answers->sixel_area = PixelSize{Param(csi, 2), Param(csi, 3)};
    }
    return true;
  }
  if (csi.marker == '?' && csi.final == 'y' && csi.intermediate == '$') {
    if (answers && Param(csi, 0) == 2026) answers->synchronized_output = Param(csi, 1);
    return true;
  }
  return false;
}

// An APC answer "G<keys>;<message>": the kitty query's answer carries the query's id and "OK" when
// the terminal can show the image.
void TakeApc(std::string_view body, ProbeAnswers* answers) {
  if (!answers || body.empty() || body[0] != 'G') return;
  body.remove_prefix(1);
  const std::size_t semi = body.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view keys = body.substr(0, semi);
  const std::string_view message = body.substr(semi + 1);
  bool ours = false;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    if (keys.substr(0, comma) == seq::kKittyQueryIdKey) ours = true;
    keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
  }
  if (ours && message.substr(0, 2) == "OK") answers->kitty_graphics = true;
}

enum class Piece { kText, kAnswer, kIncomplete };

// The end of a string sequence (APC, DCS) whose body starts at `at`: the index after its
// terminator (ST or BEL), with `body_end` where the body ends; npos when it has not ended yet.
// An ESC that starts no ST cuts the string short: it ends there, the ESC not included.
std::size_t StringEnd(std::string_view s, std::size_t at, std::size_t& body_end) {
  for (std::size_t i = at; i < s.size(); ++i) {
    if (s[i] == kBel) {
      body_end = i;
      return i + 1;
    }
    if (s[i] == kEsc) {
      if (i + 1 >= s.size()) return std::string_view::npos;
      body_end = i;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
  }
  return std::string_view::npos;
}

// What stands at `at` (an ESC): one of our answers (its length in `length`), the start of one
// that has not ended yet, or text (the ESC alone; the key decoder reads what it starts).
Piece NextPiece(std::string_view s, std::size_t at, std::size_t& length, ProbeAnswers* answers) {
  length = 1;
  if (at + 1 >= s.size()) return Piece::kText;
  const char kind = s[at + 1];
  if (kind == '[') {
    Csi csi;
    bool complete = false;
    const std::size_t next = ParseCsi(s, at + 2, csi, complete);
    if (complete) {
      if (!TakeCsi(csi, answers)) return Piece::kText;
      length = next - at;
      return Piece::kAnswer;
    }
    // Only our answers carry '?' in that place (keys and mouse reports do not).
    if (next >= s.size() && csi.marker == '?') return Piece::kIncomplete;
    return Piece::kText;
  }
  if (kind == '_' || kind == 'P' || kind == ']') {
    // kitty's answer: ESC _ G ...; XTVERSION's: ESC P > | ...; a palette entry's:
    // ESC ] 4 ; n ; rgb:rrrr/gggg/bbbb, ended by BEL or ST.
    const std::string_view prefix = kind == '_'   ? std::string_view("G")
                                    : kind == 'P' ? std::string_view(">|")
                                                  : std::string_view("4;");
    const std::string_view have = s.substr(at + 2, prefix.size());
    if (have != prefix.substr(0, have.size())) return Piece::kText;
    if (have.size() < prefix.size()) return Piece::kIncomplete;
    std::size_t body_end = 0;
    const std::size_t end = StringEnd(s, at + 2, body_end);
    if (end == std::string_view::npos) return Piece::kIncomplete;
    const std::string_view body = s.substr(at + 2, body_end - (at + 2));
    if (kind == '_') {
      TakeApc(body, answers);
    } else if (kind == ']') {
      if (answers && body.find(";rgb:") != std::string_view::npos) answers->palette = true;
    } else if (answers) {
      answers->version = std::string(body.substr(2, 64));
    }
    length = end - at;
    return Piece::kAnswer;
  }
  return Piece::kText;
}

// Scan codes of the US keyboard for the ASCII characters 20h-7Eh (shifted characters
// share their key's code).
constexpr std::array<uint8_t, 128> kAsciiScan = [] {
  std::array<uint8_t, 128> t{};
  auto set = [&t](std::string_view chars, uint8_t scan) {
    for (char c : chars) t[static_cast<uint8_t>(c)] = scan;
  };
  set("1!", 0x02);
  set("2@", 0x03);
  set("3#", 0x04);
  set("4$", 0x05);
  set("5%", 0x06);
  set("6^", 0x07);
  set("7&", 0x08);
  set("8*", 0x09);
  set("9(", 0x0A);
  set("0)", 0x0B);
  set("-_", 0x0C);
  set("=+", 0x0D);
  set("qQ", 0x10);
  set("wW", 0x11);
  set("eE", 0x12);
  set("rR", 0x13);
  set("tT", 0x14);
  set("yY", 0x15);
  set("uU", 0x16);
  set("iI", 0x17);
  set("oO", 0x18);
  set("pP", 0x19);
  set("[{", 0x1A);
  set("]}", 0x1B);
  set("aA", 0x1E);
  set("sS", 0x1F);
  set("dD", 0x20);
  set("fF", 0x21);
  set("gG", 0x22);
  set("hH", 0x23);
  set("jJ", 0x24);
  set("kK", 0x25);
  set("lL", 0x26);
  set(";:", 0x27);
  set("'\"", 0x28);
  set("`~", 0x29);
  set("\\|", 0x2B);
  set("zZ", 0x2C);
  set("xX", 0x2D);
  set("cC", 0x2E);
  set("vV", 0x2F);
  set("bB", 0x30);
  set("nN", 0x31);
  set("mM", 0x32);
  set(",<", 0x33);
  set(".>", 0x34);
  set("/?", 0x35);
  set(" ", 0x39);
  return t;
}();

// The keys without a character: their scan codes plain, with Shift, Ctrl and Alt
// (0 = the BIOS has no code for that combination; the key is then dropped).
enum Ext : uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPgUp,
  kPgDn,
  kCenter,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};
struct ExtScans {
  uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<ExtScans, 23> kExtScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x4C, 0x4C, 0x8F, 0x00},  // keypad 5
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
}};

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;
unsigned ModBits(unsigned param) { return param >= 1 ? param - 1 : 0; }

// The BIOS looks at Alt first, then Ctrl, then Shift.
void EmitExt(Ext key, unsigned mods, std::vector<Event>& out) {
  const ExtScans& s = kExtScans[key];
  uint8_t scan = (mods & (kAlt | kMeta)) ? s.alt
                 : (mods & kCtrl)        ? s.ctrl
                 : (mods & kShift)       ? s.shift
                                         : s.plain;
  if (scan != 0) out.push_back(Event::Key(0, scan));
}

// The cursor keys and F1-F4, by the final letter that CSI and SS3 forms share.
bool EmitLetterKey(uint8_t final_byte, unsigned mods, std::vector<Event>& out) {
  switch (final_byte) {
    case 'A':
      EmitExt(kUp, mods, out);
      return true;
    case 'B':
      EmitExt(kDown, mods, out);
      return true;
    case 'C':
      EmitExt(kRight, mods, out);
      return true;
    case 'D':
      EmitExt(kLeft, mods, out);
      return true;
    case 'H':
      EmitExt(kHome, mods, out);
      return true;
    case 'F':
      EmitExt(kEnd, mods, out);
      return true;
    case 'E':
      EmitExt(kCenter, mods, out);
      return true;
    case 'P':
      EmitExt(kF1, mods, out);
      return true;
    case 'Q':
      EmitExt(kF2, mods, out);
      return true;
    case 'R':
      EmitExt(kF3, mods, out);
      return true;
    case 'S':
      EmitExt(kF4, mods, out);
      return true;
    default:
      return false;
  }
}

// Alt with a character key: character 0 and the key's scan code; the top row gives the
// Alt codes 78h-83h.
std::optional<Event> AltKey(uint8_t c) {
  switch (c) {
    case 0x08:
    case 0x7F:
      return Event::Key(0, 0x0E);
    case 0x09:
      return Event::Key(0, 0xA5);
    case 0x0D:
      return Event::Key(0, 0x1C);
    case kEsc:
      return Event::Key(0, 0x01);
    case ' ':
      return Event::Key(0x20, 0x39);
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) c = static_cast<uint8_t>('a' + c - 1);  // Ctrl-Alt-letter
  if (c >= 0x80) return std::nullopt;
  uint8_t scan = kAsciiScan[c];
  if (scan == 0) return std::nullopt;
  if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);
  return Event::Key(0, scan);
}

// Ctrl with a character key, for the encodings that report it apart from the character.
std::optional<Event> CtrlKey(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= '@' && c <= '_') return CharKey(static_cast<uint8_t>(c - '@'));
  switch (c) {
    case '2':
      return Event::Key(0x00, 0x03);
    case '6':
      return Event::Key(0x1E, 0x07);
    case '-':
      return Event::Key(0x1F, 0x0C);
    case 0x0D:
      return Event::Key(0x0A, 0x1C);
    case 0x7F:
    case 0x08:
      return Event::Key(0x7F, 0x0E);
    case 0x09:
      return Event::Key(0x00, 0x94);
    default:
      return std::nullopt;
  }
}

// A character above ASCII typed as text: its code page 437 byte with no scan code.
// Text without a code page 437 form is ignored; so is a picture of a control code, which
// would otherwise act as that control key.
void EmitText(uint32_t cp, std::vector<Event>& out) {
  if (auto b = UnicodeToCp437(static_cast<char32_t>(cp)); b && *b >= 0x80)
    out.push_back(Event::Key(*b, 0));
}

// A character code point with xterm modifiers (CSI u and the modifyOtherKeys form).
void EmitModifiedChar(uint32_t cp, unsigned mods, std::vector<Event>& out) {
  if (cp >= 0x80) {
    EmitText(cp, out);
    return;
  }
  const uint8_t c = static_cast<uint8_t>(cp);
  std::optional<Event> k;
  if (mods & (kAlt | kMeta)) {
    k = AltKey(c);
  } else if (mods & kCtrl) {
    if (c == '\\') {
      out.push_back(Event::Break());
      return;
    }
    k = CtrlKey(c);
  } else if (c == 0x09 && (mods & kShift)) {
    k = Event::Key(0, 0x0F);
  } else if (c != 0x1C) {
    k = CharKey(c);
  }
  if (k) out.push_back(*k);
}

bool IsCsiFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsCsiInner(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

std::optional<Event> CharKey(uint8_t c) {
  switch (c) {
    case 0x00:
      return Event::Key(0x00, 0x03);  // Ctrl-@ (Ctrl-2)
    case 0x08:
    case 0x7F:
      return Event::Key(0x08, 0x0E);  // the terminal's Backspace
    case 0x09:
      return Event::Key(0x09, 0x0F);
    case 0x0A:
      return Event::Key(0x0A, 0x24);  // Ctrl-J
    case 0x0D:
      return Event::Key(0x0D, 0x1C);
    case kEsc:
      return Event::Key(0x1B, 0x01);
    case 0x1C:
      return std::nullopt;  // Ctrl-\: Ctrl-Break
    case 0x1D:
      return Event::Key(0x1D, 0x1B);
    case 0x1E:
      return Event::Key(0x1E, 0x07);
    case 0x1F:
      return Event::Key(0x1F, 0x0C);
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) return Event::Key(c, kAsciiScan['a' + c - 1]);
  if (c < 0x80) return Event::Key(c, kAsciiScan[c]);
  return std::nullopt;
}

void InputDecoder::Feed(std::string_view bytes, uint64_t now_ms, std::vector<Event>& out) {
  if (bytes.empty()) {
    Tick(now_ms, out);
    return;
  }
  // Bytes held from long ago are settled, and an answer whose time is up dropped, before the
  // new ones join them.
  if (const auto due = Deadline(); due && now_ms >= *due)
    Parse(now_ms, now_ms >= last_byte_ms_ + kEscTimeoutMs, out);
  pending_.append(bytes);
  last_byte_ms_ = now_ms;
  Parse(now_ms, false, out);
}

void InputDecoder::Tick(uint64_t now_ms, std::vector<Event>& out) {
  if (!pending_.empty()) Parse(now_ms, now_ms >= last_byte_ms_ + kEscTimeoutMs, out);
}

std::optional<uint64_t> InputDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  if (held_since_) return *held_since_ + kHeldLimitMs;
  return last_byte_ms_ + kEscTimeoutMs;
}

InputDecoder::Answer InputDecoder::TakeAnswer(size_t pos, size_t& length) {
  const int fences = answers_.fences;
  const PixelSize area = answers_.sixel_area;
  const Piece piece = NextPiece(pending_, pos, length, &answers_);
  if (piece == Piece::kIncomplete) return Answer::kUnfinished;
  if (piece == Piece::kText) return Answer::kNone;
  fences_seen_ += answers_.fences - fences;
  const PixelSize now = answers_.sixel_area;
  if ((now.width != area.width || now.height != area.height) && now.width > 0 && now.height > 0)
    sixel_area_ = now;
  return Answer::kWhole;
}

void InputDecoder::Parse(uint64_t now_ms, bool settle, std::vector<Event>& out) {
  size_t pos = 0;
  bool held = false;
  while (pos < pending_.size()) {
    if (answers_expected_ && static_cast<uint8_t>(pending_[pos]) == kEsc) {
      size_t length = 1;
      const Answer answer = TakeAnswer(pos, length);
      if (answer == Answer::kWhole) {
        pos += length;
        continue;
      }
      if (answer == Answer::kUnfinished) {
        // The same answer goes on, or a new one starts now. One whose time is up, or too long
        // to be one of ours, is dropped with what came after it in its burst.
        if (pos > 0 || !held_since_) held_since_ = now_ms;
        if (now_ms >= *held_since_ + kHeldLimitMs || pending_.size() - pos > kMaxAnswer) {
          pos = pending_.size();
          break;
        }
        held = true;
        break;
      }
    }
    size_t used = DecodeOne(pos, settle, out);
    if (used == 0) break;
    pos += used;
  }
  if (!held) held_since_.reset();
  pending_.erase(0, pos);
}

size_t InputDecoder::DecodeOne(size_t pos, bool settle, std::vector<Event>& out) {
  const uint8_t b = static_cast<uint8_t>(pending_[pos]);
  if (b == kEsc) return DecodeEscape(pos, settle, out);
  if (b == 0x1C) {
    out.push_back(Event::Break());
    return 1;
  }
  if (b < 0x80) {
    if (auto k = CharKey(b)) out.push_back(*k);
    return 1;
  }
  return DecodeUtf8(pos, settle, out);
}

size_t InputDecoder::DecodeEscape(size_t pos, bool settle, std::vector<Event>& out) {
  const size_t size = pending_.size();
  if (pos + 1 >= size) {
    if (!settle) return 0;
    out.push_back(Event::Key(0x1B, 0x01));
    return 1;
  }
  const uint8_t n = static_cast<uint8_t>(pending_[pos + 1]);
  if (n == '[') {
    if (pos + 2 >= size && settle) {  // Alt-[
      out.push_back(Event::Key(0, 0x1A));
      return 2;
    }
    return DecodeCsi(pos, pos + 2, settle, out);
  }
  if (n == 'O') {
    // SS3: the cursor and F1-F4 keys in application mode; digits before the final byte
    // carry a modifier on some terminals.
    size_t i = pos + 2;
    unsigned mod = 0;
    while (i < size && i - pos < kMaxSequence) {
      const uint8_t c = static_cast<uint8_t>(pending_[i]);
      if (c >= '0' && c <= '9') {
        mod = mod * 10 + (c - '0');
        if (mod > 255) mod = 255;
      } else if (c != ';') {
        break;
      }
      ++i;
    }
    if (i >= size) {
      if (!settle) return (i - pos >= kMaxSequence) ? i - pos : 0;
      if (i == pos + 2) {  // Alt-O
        out.push_back(Event::Key(0, 0x18));
        return 2;
      }
      return i - pos;  // an unfinished sequence: dropped
    }
    const uint8_t f = static_cast<uint8_t>(pending_[i]);
    if (!IsCsiFinal(f)) return i - pos;  // malformed: drop up to the odd byte
    const unsigned mods = ModBits(mod);
    if (EmitLetterKey(f, mods, out)) return i - pos + 1;
    switch (f) {
      case 'M':
        out.push_back(Event::Key(0x0D, 0x1C));
        break;  // keypad Enter
      default:
        // The keypad in application mode: SS3 j..y are * + , - . / 0-9.
        if (f >= 'j' && f <= 'y') {
          if (auto k = CharKey(static_cast<uint8_t>(f - 'j' + '*'))) out.push_back(*k);
        }
        break;
    }
    return i - pos + 1;
  }
  if (n == kEsc || n == 0x1C || n >= 0x80) {
    out.push_back(Event::Key(0x1B, 0x01));
    return 1;
  }
  if (auto k = AltKey(n)) {
    out.push_back(*k);
    return 2;
  }
  out.push_back(Event::Key(0x1B, 0x01));
  return 1;
}

size_t InputDecoder::DecodeCsi(size_t pos, size_t body, bool settle, std::vector<Event>& out) {
  const size_t size = pending_.size();
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (body < size && pending_[body] == '[') {
    if (body + 1 >= size) return settle ? size - pos : 0;
    const uint8_t f = static_cast<uint8_t>(pending_[body + 1]);
    if (f >= 'A' && f <= 'E') EmitExt(static_cast<Ext>(kF1 + (f - 'A')), 0, out);
    return body + 2 - pos;
  }
  size_t i = body;
  while (i < size && IsCsiInner(static_cast<uint8_t>(pending_[i]))) {
    if (i - pos >= kMaxSequence) return i - pos;  // too long to be a key: dropped
    ++i;
  }
  if (i >= size) return settle ? size - pos : 0;
  const uint8_t f = static_cast<uint8_t>(pending_[i]);
  const size_t used = i - pos + 1;
  if (!IsCsiFinal(f)) return i - pos;  // malformed: the odd byte is decoded on its own

  // Parameters: up to four numbers separated by ';' (sub-parameters after ':' ignored).
  std::string_view params(pending_.data() + body, i - body);
  char marker = 0;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
    marker = params[0];
    params.remove_prefix(1);
  }
  std::array<unsigned, 4> p{};
  size_t count = 0;
  bool in_sub = false;
  for (char c : params) {
    if (c == ';') {
      if (count < p.size()) ++count;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c < '0' || c > '9') {
      return used;  // not a key sequence
    } else if (!in_sub && count < p.size()) {
      p[count] = p[count] * 10 + static_cast<unsigned>(c - '0');
      if (p[count] > 65535) p[count] = 65535;
    }
  }
  const size_t n = params.empty() ? 0 : count + 1;

  if (marker == '<') {
    if ((f != 'M' && f != 'm') || n < 3) return used;
    const unsigned b = p[0];
    if (b & 64) return used;                                      // wheel: no button changes
    static constexpr std::array<uint8_t, 4> kBit = {1, 4, 2, 0};  // left, middle, right, none
    const uint8_t bit = kBit[b & 3];
    if (f == 'm') {
      mouse_buttons_ = static_cast<uint8_t>(mouse_buttons_ & ~bit);
    } else if ((b & 3) == 3) {
      mouse_buttons_ = 0;
    } else if (!(b & 32)) {
      mouse_buttons_ = static_cast<uint8_t>(mouse_buttons_ | bit);
    }
    out.push_back(
        Event::Mouse(static_cast<uint16_t>(p[1]), static_cast<uint16_t>(p[2]), mouse_buttons_));
    return used;
  }
  if (marker != 0) return used;  // replies to queries and other private forms

  const unsigned mods = ModBits(n >= 2 ? p[1] : 1);
  if (EmitLetterKey(f, mods, out)) return used;
  switch (f) {
    case 'Z':
      out.push_back(Event::Key(0, 0x0F));
      break;  // Shift-Tab
    case 'u':
      if (n >= 1) EmitModifiedChar(p[0], mods, out);
      break;
    case '~':
      switch (p[0]) {
        case 1:
        case 7:
          EmitExt(kHome, mods, out);
          break;
        case 2:
          EmitExt(kInsert, mods, out);
          break;
        case 3:
          EmitExt(kDelete, mods, out);
          break;
        case 4:
        case 8:
          EmitExt(kEnd, mods, out);
          break;
        case 5:
          EmitExt(kPgUp, mods, out);
          break;
        case 6:
          EmitExt(kPgDn, mods, out);
          break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          EmitExt(static_cast<Ext>(kF1 + (p[0] - 11)), mods, out);
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          EmitExt(static_cast<Ext>(kF6 + (p[0] - 17)), mods, out);
          break;
        case 23:
          EmitExt(kF11, mods, out);
          break;
        case 24:
          EmitExt(kF12, mods, out);
          break;
        case 27:  // xterm modifyOtherKeys: CSI 27 ; mods ; char ~
          if (n >= 3) EmitModifiedChar(p[2], ModBits(p[1]), out);
          break;
        default:
          break;  // paste brackets and the like
      }
      break;
    default:
      break;  // focus reports, cursor position replies, unknown keys
  }
  return used;
}

size_t InputDecoder::DecodeUtf8(size_t pos, bool settle, std::vector<Event>& out) {
  const vga::Utf8Sequence seq = vga::DecodeUtf8(std::string_view(pending_).substr(pos));
  switch (seq.kind) {
    case vga::Utf8Sequence::Kind::kChar:
      EmitText(seq.cp, out);
      break;
    case vga::Utf8Sequence::Kind::kIncomplete:
      if (!settle) return 0;  // the rest of the character is still on its way
      break;
    case vga::Utf8Sequence::Kind::kInvalid:
      break;  // not a character: the byte is dropped and the bytes after it read anew
  }
  return seq.length;
}

}  // namespace term
