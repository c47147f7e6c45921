/*
 * Builds the query strings for the terminal and parses the bytes that come back, doing no input or
 * output itself. The answers parsed from the first round decide what SecondProbeQuery asks.
 */
#include "terminal/picture_probe.h"

#include <algorithm>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/sequences.h"

namespace term {
namespace {

// A case-sensitive prefix match, so a name followed by a version number counts too; an empty name
// matches nothing.
bool NameSpeaksKitty(std::string_view name) {
  for (const std::string_view known : {"kitty", "WezTerm", "ghostty"})
    if (name.starts_with(known)) return true;
  return false;
}

void Append(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }

}  // namespace

bool ProbeWanted(const TerminalEnvironment& env) {
  if (!env.input_is_tty || !env.output_is_tty) return false;
  // Relies on the order of ColourMode's enumerators.
  return DecideColourMode(env) >= ColourMode::k16;
}

std::string PaletteProbeQuery(const TerminalEnvironment& env) {
  std::string q;
  if (!IsLinuxConsole(env)) {
    Append(q, seq::kQueryPaletteEntry);
    Append(q, seq::kQueryTerminalVersion);
    Append(q, seq::kQuerySynchronizedOutput);
  }
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

bool KittyQueryWanted(const TerminalEnvironment& env, const ProbeAnswers& answers) {
  // Tested before the names, so a multiplexer rules the query out even where TERM names kitty.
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
  // No answers exist yet, so only the environment can decide here.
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
  // Attribute 4 in the DA1 answer stands for sixel graphics.
  if (std::find(first.attributes.begin(), first.attributes.end(), 4) != first.attributes.end()) {
    Append(q, seq::kQuerySixelColourRegisters);
    Append(q, seq::kQuerySixelGeometry);
  }
  // The call with empty answers repeats the first round's decision, which leaves the terminals
  // that only their version answer names.
  if (!first.kitty_graphics && !KittyQueryWanted(env, {}) && KittyQueryWanted(env, first))
    Append(q, seq::kQueryKittyGraphics);
  // Must come before DA1 is appended, or the result would never be empty.
  if (q.empty()) return q;
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

// Each call starts a new decoder, so a sequence split over two calls is not joined.
ProbeAnswers ParseProbeAnswers(std::string_view bytes) {
  InputDecoder decoder;
  decoder.ExpectAnswers();
  std::vector<Event> keys;
  decoder.Feed(bytes, 0, keys);
  return decoder.answers();
}

std::string SixelAreaQuery() {
  std::string q;
  Append(q, seq::kQuerySixelGeometry);
  Append(q, seq::kQueryPrimaryDeviceAttributes);
  return q;
}

}  // namespace term
