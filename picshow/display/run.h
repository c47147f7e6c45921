// A run of picshow on the user's terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "picshow/display/displayed_image.h"
#include "terminal/capabilities.h"
#include "terminal/picture_probe.h"
#include "terminal/terminal_device.h"

namespace picshow {

// Which terminal and how: the descriptors, their environment, how long the probe may wait.
// As appform's TerminalRun, the run takes the terminal through the runtime, runs the program
// on picshow's own emulated PC and gives the terminal back, whatever the ending.
struct TerminalRun {
  int in_fd = 0;
  int out_fd = 1;
  term::TerminalEnvironment env;
  std::chrono::milliseconds probe_timeout = term::kProbeTimeout;
  // The tty's clock (its Esc timeout, resize settling, answers awaited); the monotonic
  // clock when empty. A test may script it.
  std::function<uint64_t()> clock = {};
  // Another terminal device than the tty on the two descriptors (a scripted terminal, the
  // browser's), taken with kTakeOptions where TakesTerminal(env); its clock is the run's.
  term::TerminalDevice* device = nullptr;
  // The part of the screen shown: the whole screen, or the rectangle of the user's picture.
  DisplayArea area = {};
};

// How picshow takes a terminal (mouse reports on, the prompt on the line below the picture),
// and whether it takes it at all: only a terminal that can show colour.
inline constexpr term::TakeOptions kTakeOptions{.mouse = true, .screen_rows = 1, .suspend = true};
bool TakesTerminal(const term::TerminalEnvironment& env);

// Runs picshow on a terminal and returns its exit code: probe, raw mode, the program, the
// final screen, the terminal given back. Without colour nothing is written at all.
int RunOnTerminal(int (*program)(), const TerminalRun& run);
// The same on this process's standard input and output and environment.
int RunOnTerminal(int (*program)(), const DisplayArea& area = {});

}  // namespace picshow
