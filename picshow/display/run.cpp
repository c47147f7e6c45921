#include "picshow/display/run.h"

#include <unistd.h>

#include "picshow/display/pc_model.h"
#include "picshow/display/terminal_host.h"
#include "picshow/platform/pc_bus.h"
#include "terminal/runtime.h"

namespace picshow {

int RunOnTerminal(int (*program)(), const TerminalRun& run) {
  const term::TerminalEnvironment& env = run.env;
  const term::TerminalGeometry geometry = term::GeometryOfTty(run.out_fd);
  // A terminal with colour is taken; the screen after the picture is cleared with the cursor
  // at the top left, and the shell's prompt follows on the line below. Without colour nothing
  // is set up and nothing written.
  term::Runtime runtime(
      run.in_fd, run.out_fd,
      term::Runtime::Options{.take_terminal = env.output_is_tty &&
                                              term::DecideColourMode(env) >= term::ColourMode::k16,
                             .mouse = true,
                             .screen_rows = 1,
                             .filter_answers = true,
                             .resize_settle_ms = kResizeSettleMs,
                             .clock = run.clock});
  term::ProbeAnswers answers;
  if (runtime.keys_from_terminal() && term::ProbeWanted(env))
    answers = runtime.Probe(env, geometry, run.probe_timeout);
  const term::TerminalAbilities abilities = term::DecideAbilities(env, answers, geometry);

  TerminalHost host(runtime, abilities);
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

int RunOnTerminal(int (*program)()) {
  TerminalRun run;
  run.in_fd = STDIN_FILENO;
  run.out_fd = STDOUT_FILENO;
  run.env = term::EnvironmentOfProcess(run.in_fd, run.out_fd);
  return RunOnTerminal(program, run);
}

}  // namespace picshow
