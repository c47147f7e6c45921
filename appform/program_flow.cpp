#include "appform/program_flow.h"

#include "appform/application_file.h"
#include "appform/console/direct_console.h"
#include "appform/credits.h"
#include "appform/fades.h"
#include "appform/form_entry.h"
#include "appform/program_run.h"
#include "appform/program_services.h"
#include "appform/review_display.h"
#include "appform/screens/ansi_screen.h"
#include "appform/text_helpers.h"

namespace appform {

namespace {

bool EntryMode() { return ReviewFileName().empty(); }

// Entry mode only, called with the palette black: the logo, faded in, held for two
// seconds and faded out again; returns with the palette black.
void ShowIntro() {
  CursorOff();
  WriteAnsiScreen(LogoScreen);
  FadeIn();
  RestorePalette();
  CurrentPc().WaitMs(2000);
  CursorOn();
  SavePalette();
  FadeOut();
}

// The order in which the program shows its screens and takes or shows the answers. Every
// screen is drawn while the palette is black and then faded in; every ending, this one
// included, leaves through TextPc::Exit.
[[noreturn]] void MainSequence() {
  // Capture the palette in effect and fade it to black.
  SavePalette();
  FadeOut();
  if (EntryMode()) ShowIntro();
  // Draw the form while the palette is black, and show it.
  WriteAnsiScreen(FormScreen);
  FadeIn();
  RestorePalette();
  if (EntryMode()) {
    EnterForm();
    WriteApplicationFile();
  } else {
    // The cursor is hidden while the answers are read and shown.
    CursorOff();
    ReadApplicationFile();
    ShowApplication();
    CursorOn();
    WaitForEnter();
  }
  if (EntryMode()) ShowCredits();
  CurrentPc().Exit(0);
}

}  // namespace

void StartUp(std::string_view review_file) {
  // A graphics mode gives way to text mode 3; the console attribute comes from the cell
  // under the cursor; Ctrl-Break is watched from here on.
  ConStartUp();
  // The name as the shell passed it: DOS cut a word to 12 characters, which on Linux
  // would name another file.
  CurrentRun().review_file_name = std::string(review_file);
}

RunResult RunAppform(TextPc& pc, std::string_view review_file) {
  ProgramRun run(pc);
  try {
    StartUp(review_file);
    MainSequence();
  } catch (const ProgramExit& exit) {
    return RunResult{exit.code, pc.input_ran_out, std::move(run.application)};
  }
}

}  // namespace appform
