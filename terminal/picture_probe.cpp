#include "terminal/picture_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace term {
namespace {

constexpr char kEsc = '\x1b';

// A control sequence as it came back: ESC [ marker? params final.
struct Csi {
  char marker = 0;  // '?' or another private marker, 0 when none
  std::vector<int> params;
  char final = 0;
};

int param(const Csi& csi, std::size_t i) { return i < csi.params.size() ? csi.params[i] : 0; }

// Parses a CSI sequence starting right after "ESC [" at `at`; `complete` tells whether its
// final byte came. Returns where the scan goes on: after the final byte, at the end when the
// bytes end first, or at a byte that cannot belong to the sequence (an ESC may start the next
// answer there).
std::size_t parse_csi(std::string_view s, std::size_t at, Csi& csi, bool& complete) {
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
      // Intermediate bytes: none of the answers we read has any; keep scanning.
    } else if (c >= 0x40 && c <= 0x7E) {
      if ((have || !csi.params.empty()) && csi.params.size() < 32)
        csi.params.push_back(static_cast<int>(value));
      csi.final = static_cast<char>(c);
      complete = true;
      return at + 1;
    } else {
      return at;  // not part of a control sequence: resume the scan here
    }
  }
  return at;
}

void take_csi(const Csi& csi, ProbeAnswers& answers) {
  if (csi.marker == '?' && csi.final == 'c') {
    answers.fenced = true;
    answers.attributes = csi.params;
  } else if (csi.marker == 0 && csi.final == 't' && csi.params.size() >= 3) {
    const PixelSize size{param(csi, 2), param(csi, 1)};
    if (param(csi, 0) == 4) answers.text_area = size;
    if (param(csi, 0) == 6) answers.cell = size;
  } else if (csi.marker == '?' && csi.final == 'S' && param(csi, 1) == 0) {
    // XTSMGRAPHICS: item ; status (0 = success) ; values
    if (param(csi, 0) == 1 && csi.params.size() >= 3) answers.colour_registers = param(csi, 2);
    if (param(csi, 0) == 2 && csi.params.size() >= 4)
      answers.sixel_area = PixelSize{param(csi, 2), param(csi, 3)};
  }
}

// An APC answer "G<keys>;<message>": the kitty query's answer carries our id 31 and "OK" when
// the terminal can show the image.
void take_apc(std::string_view body, ProbeAnswers& answers) {
  if (body.empty() || body[0] != 'G') return;
  body.remove_prefix(1);
  const std::size_t semi = body.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view keys = body.substr(0, semi);
  const std::string_view message = body.substr(semi + 1);
  bool ours = false;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = keys.substr(0, comma);
    if (key == "i=31") ours = true;
    keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
  }
  if (ours && message.substr(0, 2) == "OK") answers.kitty_graphics = true;
}

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

PixelSize min_known(PixelSize a, PixelSize b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

}  // namespace

std::string_view PictureProbeQuery() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[14t"
         "\x1b[16t"
         "\x1b[?1;1;0S"
         "\x1b[?2;1;0S"
         "\x1b[c";
}

bool ProbeWanted(const PictureEnvironment& env) {
  return env.input_is_tty && env.output_is_tty && !env.term.empty() && env.term != "dumb";
}

ProbeAnswers ParseProbeAnswers(std::string_view s) {
  ProbeAnswers answers;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s[at] != kEsc || at + 1 >= s.size()) {
      ++at;
      continue;
    }
    const char kind = s[at + 1];
    if (kind == '[') {
      Csi csi;
      bool complete = false;
      const std::size_t next = parse_csi(s, at + 2, csi, complete);
      if (complete) take_csi(csi, answers);
      at = next;
    } else if (kind == '_') {
      // APC ends with ST (ESC \) or, in some terminals, BEL.
      std::size_t end = at + 2;
      while (end < s.size() && s[end] != '\x07' && s[end] != kEsc) ++end;
      if (end >= s.size()) break;  // cut short: nothing more to read
      if (s[end] == '\x07') {
        take_apc(s.substr(at + 2, end - (at + 2)), answers);
        at = end + 1;
      } else if (end + 1 < s.size() && s[end + 1] == '\\') {
        take_apc(s.substr(at + 2, end - (at + 2)), answers);
        at = end + 2;
      } else {
        at = end;  // an ESC that starts something else: the APC was not one
      }
    } else {
      at += 1;
    }
  }
  return answers;
}

PictureCapabilities DecidePictureCapabilities(const PictureEnvironment& env,
                                              const ProbeAnswers& answers,
                                              const TerminalGeometry& geometry) {
  PictureCapabilities caps;
  caps.columns = geometry.columns;
  caps.rows = geometry.rows;
  if (!env.output_is_tty || env.term.empty() || env.term == "dumb") return caps;

  caps.cell = answers.cell;
  if ((caps.cell.width <= 0 || caps.cell.height <= 0) && geometry.columns > 0 &&
      geometry.rows > 0 && geometry.pixel_width > 0 && geometry.pixel_height > 0)
    caps.cell = {geometry.pixel_width / geometry.columns, geometry.pixel_height / geometry.rows};

  PixelSize text_area = answers.text_area;
  if (text_area.width <= 0 || text_area.height <= 0)
    text_area = {geometry.pixel_width, geometry.pixel_height};
  if ((text_area.width <= 0 || text_area.height <= 0) && caps.cell.width > 0)
    text_area = {caps.cell.width * geometry.columns, caps.cell.height * geometry.rows};

  const bool sixel = has(answers.attributes, 4) &&
                     (answers.colour_registers == 0 || answers.colour_registers >= 16);
  if (sixel) {
    caps.protocol = PictureProtocol::sixel;
    caps.area = min_known(text_area, answers.sixel_area);
    return caps;
  }
  if (answers.kitty_graphics) {
    caps.protocol = PictureProtocol::kitty;
    caps.area = text_area;
    return caps;
  }
  caps.protocol = PictureProtocol::symbols;
  caps.area = text_area;
  if (equals_nocase(env.colorterm, "truecolor") || equals_nocase(env.colorterm, "24bit") ||
      env.term.ends_with("-direct"))
    caps.colours = SymbolColours::truecolor;
  else if (env.term == "linux")
    caps.colours = SymbolColours::indexed16;
  else
    caps.colours = SymbolColours::indexed256;
  return caps;
}

PictureEnvironment EnvironmentOfProcess(int in_fd, int out_fd) {
  PictureEnvironment env;
  env.input_is_tty = isatty(in_fd) == 1;
  env.output_is_tty = isatty(out_fd) == 1;
  if (const char* t = std::getenv("TERM")) env.term = t;
  if (const char* c = std::getenv("COLORTERM")) env.colorterm = c;
  return env;
}

TerminalGeometry GeometryOfTty(int fd) {
  TerminalGeometry g;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    g.columns = ws.ws_col;
    g.rows = ws.ws_row;
    g.pixel_width = ws.ws_xpixel;
    g.pixel_height = ws.ws_ypixel;
  }
  return g;
}

std::string ExchangeProbe(int in_fd, int out_fd, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  const std::string_view query = PictureProbeQuery();
  std::size_t sent = 0;
  while (sent < query.size()) {
    const ssize_t n = write(out_fd, query.data() + sent, query.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return {};
    }
  }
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
    if (ParseProbeAnswers(got).fenced) break;
  }
  return got;
}

}  // namespace term
