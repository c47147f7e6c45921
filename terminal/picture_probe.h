#pragma once
// Asking the terminal what it can show of a picture, without a byte of it ever showing.
//
// Every round of queries ends with a primary device attributes request (DA1), which every
// terminal of the VT100 line answers, and answers in order: once its answer is in, the others
// that will ever come are in too. A terminal that never answers costs the timeout; its late
// answers are recognised by the input decoder and dropped instead of being read as keys. The
// runtime sends the queries and waits for the answers (Runtime::Probe, Runtime::ProbePalette).
//
// A query goes only where it cannot be shown, taken as a title or logged as an error: the
// kitty graphics query only to terminals that may speak it (by TERM, TERM_PROGRAM or their
// XTVERSION answer) and never into a multiplexer, the sixel queries only to terminals
// whose DA1 lists sixel, DA1 alone to the Linux console (which prints what it does not know),
// nothing from a background process group.
#include <chrono>
#include <cstddef>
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
// palette can be set), XTVERSION (a terminal that shows more colours than its terminfo
// says), synchronized output (DECRQM), DA1; DA1 alone for TERM=linux.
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

// Reads the answers out of the bytes that came back, as the runtime's input decoder reads them
// (keys typed meanwhile are ignored). Any bytes are accepted; a sequence cut short is ignored.
ProbeAnswers ParseProbeAnswers(std::string_view bytes);

// Asked again after a resize of a sixel terminal: the largest sixel picture, which depends on
// the window's size (and on a limit of the terminal's own), then DA1.
std::string SixelAreaQuery();

}  // namespace term
