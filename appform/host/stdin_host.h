// The host for a run that uses no terminal at all: keys from standard input as the
// runtime makes them of its bytes (each byte a key, LF, CR and CR LF each one Enter),
// and waits for time that take no time (the clock jumps to their end). SIGINT is the
// PC's Ctrl-Break. When the bytes run out while the program waits for a key, it ends as
// on Ctrl-Break.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "appform/console/text_pc.h"
#include "appform/host/line_prompts.h"
#include "terminal/runtime.h"

namespace appform {

class StdinHost final : public Host {
 public:
  // `runtime` shows nothing (its output is no terminal); its input gives the keys.
  // `prompts`, where someone types on a terminal that shows no screen: the labels asked.
  StdinHost(VirtualClock& clock, term::Runtime& runtime, LinePrompts* prompts = nullptr);
  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override;

 private:
  // Hands the runtime's events to pc.
  void Hand(TextPc& pc);
  VirtualClock& clock_;
  term::Runtime& runtime_;
  LinePrompts* prompts_;
  std::vector<term::Event> events_;
};

}  // namespace appform
