#include "terminal/picture_probe.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/sequences.h"
#include "terminal/tty.h"

namespace term {
namespace {

constexpr char kEsc = '\x1b';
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

bool NameSpeaksKitty(std::string_view name) {
  for (const std::string_view known : {"kitty", "WezTerm", "ghostty"})
    if (name.starts_with(known)) return true;
  return false;
}

void Append(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }

}  // namespace

bool ProbeWanted(const TerminalEnvironment& env) {
  if (!env.input_is_tty || !env.output_is_tty) return false;
  return DecideColourMode(env) >= ColourMode::k16;
}

std::string PaletteProbeQuery(const TerminalEnvironment& env) {
  std::string q;
  if (!IsLinuxConsole(env)) {
    Append(q, seq::kQueryPaletteEntry);
    Append(q, seq::kQuerySynchronizedOutput);
  }
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

bool KittyQueryWanted(const TerminalEnvironment& env, const ProbeAnswers& answers) {
  if (env.multiplexer) return false;
  return env.term == "xterm-kitty" || NameSpeaksKitty(env.term_program) ||
         NameSpeaksKitty(answers.version);
}

std::string FirstProbeQuery(const TerminalEnvironment& env, const TerminalGeometry& geometry) {
  std::string q;
  if (IsLinuxConsole(env)) {
    Append(q, seq::kQueryPrimaryDeviceAttributes);
    return q;
  }
  if (KittyQueryWanted(env, {})) Append(q, seq::kQueryKittyGraphics);
  if (!PlausiblePixels(geometry)) {
    Append(q, seq::kQueryTextAreaPixels);
    Append(q, seq::kQueryCellPixels);
  }
  Append(q, seq::kQueryTerminalVersion);
  Append(q, seq::kQuerySynchronizedOutput);
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

std::string SecondProbeQuery(const TerminalEnvironment& env, const ProbeAnswers& first) {
  std::string q;
  if (std::find(first.attributes.begin(), first.attributes.end(), 4) != first.attributes.end()) {
    Append(q, seq::kQuerySixelColourRegisters);
    Append(q, seq::kQuerySixelGeometry);
  }
  if (!first.kitty_graphics && !KittyQueryWanted(env, {}) && KittyQueryWanted(env, first))
    Append(q, seq::kQueryKittyGraphics);
  if (q.empty()) return q;
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

ProbeAnswers ParseProbeAnswers(std::string_view s) {
  ProbeAnswers answers;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s[at] != kEsc) {
      ++at;
      continue;
    }
    std::size_t length = 1;
    if (NextPiece(s, at, length, &answers) == Piece::kIncomplete) break;
    at += length;
  }
  return answers;
}

std::optional<uint64_t> LateAnswerFilter::Deadline() const {
  if (held_.empty() || !held_since_) return std::nullopt;
  return *held_since_ + kHeldLimitMs;
}

void LateAnswerFilter::Tick(uint64_t now_ms) {
  if (held_.empty()) return;
  if (!held_since_) {
    held_since_ = now_ms;
  } else if (now_ms >= *held_since_ + kHeldLimitMs) {
    held_.clear();
    held_since_.reset();
  }
}

int LateAnswerFilter::Filter(std::string_view bytes, std::string& keys,
                             std::optional<uint64_t> now_ms) {
  if (now_ms) Tick(*now_ms);
  const bool continued = !held_.empty();
  held_.append(bytes.data(), bytes.size());
  const std::string_view s = held_;
  ProbeAnswers answers;
  std::size_t at = 0;
  std::size_t kept = s.size();
  while (at < s.size()) {
    if (s[at] != kEsc) {
      const std::size_t esc = std::min(s.find(kEsc, at), s.size());
      keys.append(s.data() + at, esc - at);
      at = esc;
      continue;
    }
    std::size_t length = 1;
    const Piece piece = NextPiece(s, at, length, &answers);
    if (piece == Piece::kIncomplete) {
      kept = at;
      break;
    }
    if (piece == Piece::kText) keys += kEsc;
    at += length;
  }
  if (kept < s.size() && s.size() - kept <= kMaxAnswer) {
    // The same answer goes on, or a new one starts now.
    if (!continued || kept > 0) held_since_ = now_ms;
    held_.erase(0, kept);
  } else {
    // Everything read, or an answer too long to be one: dropped.
    held_.clear();
    held_since_.reset();
  }
  seen_ += answers.fences;
  if (answers.sixel_area.width > 0 && answers.sixel_area.height > 0)
    sixel_area_ = answers.sixel_area;
  return answers.fences;
}

std::string SixelAreaQuery() {
  std::string q;
  Append(q, seq::kQuerySixelGeometry);
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

std::string ExchangeProbe(int in_fd, int out_fd, std::string_view query,
                          std::chrono::steady_clock::time_point deadline) {
  using clock = std::chrono::steady_clock;
  if (!WriteAll(out_fd, query)) return {};
  std::string got;
  char buf[512];
  while (got.size() < 65536) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (ParseProbeAnswers(got).fences > 0) break;
  }
  return got;
}

ProbeAnswers ProbeTerminal(int in_fd, int out_fd, const TerminalEnvironment& env,
                           const TerminalGeometry& geometry, std::chrono::milliseconds timeout,
                           LateAnswerFilter& filter, std::string& typed) {
  if (!InForeground(out_fd)) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  filter.ExpectFence();
  std::string got = ExchangeProbe(in_fd, out_fd, FirstProbeQuery(env, geometry), deadline);
  ProbeAnswers answers = ParseProbeAnswers(got);
  if (answers.fences > 0) {
    const std::string second = SecondProbeQuery(env, answers);
    if (!second.empty()) {
      filter.ExpectFence();
      got += ExchangeProbe(in_fd, out_fd, second, deadline);
      answers = ParseProbeAnswers(got);
    }
  }
  filter.Filter(got, typed);
  return answers;
}

ProbeAnswers ProbePalette(int in_fd, int out_fd, const TerminalEnvironment& env,
                          std::chrono::milliseconds timeout, LateAnswerFilter& filter,
                          std::string& typed) {
  if (!InForeground(out_fd)) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  filter.ExpectFence();
  const std::string got = ExchangeProbe(in_fd, out_fd, PaletteProbeQuery(env), deadline);
  filter.Filter(got, typed);
  return ParseProbeAnswers(got);
}

}  // namespace term
