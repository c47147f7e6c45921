#include "picshow/display/run.h"

#include <unistd.h>

#include <optional>

#include "picshow/display/pc_model.h"
#include "picshow/display/terminal_host.h"
#include "picshow/platform/pc_bus.h"
#include "terminal/program_terminal.h"
#include "terminal/runtime.h"

namespace picshow {

bool TakesTerminal(const term::TerminalEnvironment& env) {
  return env.output_is_tty && term::DecideColourMode(env) >= term::ColourMode::k16;
}

int RunOnTerminal(int (*program)(), const TerminalRun& run) {
  const term::TerminalEnvironment& env = run.env;
  // A terminal with colour is taken; the screen after the picture is cleared with the cursor
  // at the top left, and the shell's prompt follows on the line below. Without colour nothing
  // is set up and nothing written.
  std::optional<term::ProgramTerminal> tty;
  term::TerminalDevice* device = run.device;
  if (device == nullptr) {
    device = &tty.emplace(run.in_fd, run.out_fd,
                          term::ProgramTerminal::Options{.take_terminal = TakesTerminal(env),
                                                         .mouse = kTakeOptions.mouse,
                                                         .screen_rows = kTakeOptions.screen_rows,
                                                         .suspend = kTakeOptions.suspend,
                                                         .clock = run.clock});
  }
  term::Runtime runtime(
      *device, term::Runtime::Options{.filter_answers = true, .resize_settle_ms = kResizeSettleMs});
  const term::TerminalGeometry geometry = runtime.Geometry();
  term::ProbeAnswers answers;
  if (runtime.keys_from_terminal() && term::ProbeWanted(env))
    answers = runtime.Probe(env, geometry, run.probe_timeout);
  const term::TerminalAbilities abilities = term::DecideAbilities(env, answers, geometry);

  TerminalHost host(runtime, abilities, run.area);
  PcModel model = TerminalPcModel(abilities);
  // Mouse reports come only from a raw terminal.
  if (!runtime.keys_from_terminal()) model.mouse = Mouse::kNoDriver;
  SvgaPc pc(model, &host);
  int code;
  {
    BindPc bind(pc);
    code = program();
  }
  host.Finish(pc);
  runtime.Finish(200);
  return code;
}

int RunOnTerminal(int (*program)(), const DisplayArea& area) {
  TerminalRun run;
  run.area = area;
  run.in_fd = STDIN_FILENO;
  run.out_fd = STDOUT_FILENO;
  run.env = term::EnvironmentOfProcess(run.in_fd, run.out_fd);
  return RunOnTerminal(program, run);
}

}  // namespace picshow
