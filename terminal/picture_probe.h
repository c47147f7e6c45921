#pragma once
// Asking the terminal what it can show of a picture, without a byte of it ever showing.
//
// Every round of queries ends with a primary device attributes request (DA1), which every
// terminal of the VT100 line answers, and answers in order: once its answer is in, the others
// that will ever come are in too. A terminal that never answers costs the timeout; its late
// answers are recognised by LateAnswerFilter and dropped instead of being read as keys.
//
// A query goes only where it cannot be shown, taken as a title or logged as an error: the
// kitty graphics query only to terminals that may speak it (by TERM, TERM_PROGRAM or their
// XTVERSION answer) and never into a multiplexer, the sixel queries only to terminals
// whose DA1 lists sixel, DA1 alone to the Linux console (which prints what it does not know),
// nothing from a background process group.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/capabilities.h"

namespace term {

// How long a probe waits for the terminal's answers, all rounds together.
inline constexpr std::chrono::milliseconds kProbeTimeout{250};

// Whether to probe at all: both sides a terminal with colour. (The Linux console gets DA1
// alone, whose answer tells the console from a terminal that copied TERM=linux.)
bool ProbeWanted(const TerminalEnvironment& env);

// The text screen's probe, one round: an OSC 4 query of a palette entry (whether the
// palette can be set), synchronized output (DECRQM), DA1; DA1 alone for TERM=linux.
std::string PaletteProbeQuery(const TerminalEnvironment& env);

// Whether the terminal may speak the kitty graphics protocol, from the environment and the
// answers so far; never inside a multiplexer, which answers for itself.
bool KittyQueryWanted(const TerminalEnvironment& env, const ProbeAnswers& answers);

// The first round: the kitty query where it may work, the window's pixel sizes where the tty
// driver does not know them or reports implausible ones (XTWINOPS 14 and 16), XTVERSION,
// synchronized output (DECRQM), DA1; DA1 alone for TERM=linux.
std::string FirstProbeQuery(const TerminalEnvironment& env, const TerminalGeometry& geometry);
// The second round, from the first's answers: the sixel colour registers and largest picture
// (XTSMGRAPHICS) where DA1 lists sixel, the kitty query where XTVERSION names a terminal that
// speaks it and it was not asked yet; then DA1. Empty when there is nothing more to ask.
std::string SecondProbeQuery(const TerminalEnvironment& env, const ProbeAnswers& first);

// Reads the answers out of the bytes that came back (keys typed meanwhile are ignored). Any
// bytes are accepted; a sequence cut short is ignored.
ProbeAnswers ParseProbeAnswers(std::string_view bytes);

// Takes the probe's answers out of the terminal's input, including answers that arrive after
// the probe gave up waiting, and passes everything else on as typed. An answer split between
// two reads is held until its end comes (at most kMaxAnswer bytes). A terminal sends each
// answer in one burst: an answer still unfinished kHeldLimitMs after its start came never
// ends, and is dropped, so that the keys typed after it get through.
class LateAnswerFilter {
 public:
  static constexpr std::size_t kMaxAnswer = 4096;
  static constexpr uint64_t kHeldLimitMs = 100;
  // Appends to `keys` what is not an answer; returns how many DA1 answers went by. `now_ms`:
  // when the bytes came (any clock, the same for every call). Without it, an answer held
  // now is timed from the next call that has a time (or Tick).
  int Filter(std::string_view bytes, std::string& keys,
             std::optional<uint64_t> now_ms = std::nullopt);
  // When Tick must be called if no more bytes arrive; empty when nothing is held.
  std::optional<uint64_t> Deadline() const;
  // Drops a held answer whose time is up.
  void Tick(uint64_t now_ms);
  // A round of queries went out: one more DA1 answer is to come.
  void ExpectFence() { ++expected_; }
  // Whether answers are still to come (a round whose DA1 answer has not arrived).
  bool Awaiting() const { return seen_ < expected_; }
  // The largest sixel picture the terminal last reported (XTSMGRAPHICS), 0 when none came.
  PixelSize sixel_area() const { return sixel_area_; }

 private:
  std::string held_;
  std::optional<uint64_t> held_since_;  // when the held answer's start came
  PixelSize sixel_area_;
  int expected_ = 0;
  int seen_ = 0;
};

// Asked again after a resize of a sixel terminal: the largest sixel picture, which depends on
// the window's size (and on a limit of the terminal's own), then DA1.
std::string SixelAreaQuery();

// The real terminal's side (the caller has the tty in raw mode): writes `query` to `out_fd`
// and gathers bytes from `in_fd` until a DA1 answer or the deadline.
std::string ExchangeProbe(int in_fd, int out_fd, std::string_view query,
                          std::chrono::steady_clock::time_point deadline);

// The text screen's probe (PaletteProbeQuery) with its timeout; the answers go through
// `filter` as ProbeTerminal's do. Nothing is sent from a background process group.
ProbeAnswers ProbePalette(int in_fd, int out_fd, const TerminalEnvironment& env,
                          std::chrono::milliseconds timeout, LateAnswerFilter& filter,
                          std::string& typed);

// Both rounds (none from a background process group). What came back goes through `filter` (which
// goes on dropping the answers that come later); `typed` receives what was not an answer (keys
// typed meanwhile).
ProbeAnswers ProbeTerminal(int in_fd, int out_fd, const TerminalEnvironment& env,
                           const TerminalGeometry& geometry, std::chrono::milliseconds timeout,
                           LateAnswerFilter& filter, std::string& typed);

}  // namespace term
