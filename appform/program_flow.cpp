#include "appform/program_flow.h"

#include <cstdio>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/fades.h"
#include "appform/form_entry.h"
#include "appform/review_display.h"
#include "appform/screens/ansi_screen.h"
#include "appform/text_helpers.h"

namespace appform {

namespace {

std::string review_file_name;

bool EntryMode() { return review_file_name.empty(); }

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
[[noreturn]] void MainSequence(TextPc& pc) {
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
  pc.Exit(0);
}

}  // namespace

const std::string& ReviewFileName() { return review_file_name; }

void SetReviewFileName(std::string_view name) { review_file_name = std::string(name); }

void ResetProgramState() {
  review_file_name.clear();
  ResetApplicationRecord();
  SavedPalette = {};
  WorkPalette = {};
}

void StartUp(TextPc& pc, std::string_view review_file) {
  ResetProgramState();
  // A graphics mode gives way to text mode 3; the console attribute comes from the cell
  // under the cursor; Ctrl-Break is watched from here on.
  ConStartUp(pc);
  // The name as the shell passed it: DOS cut a word to 12 characters, which on Linux
  // would name another file.
  review_file_name = std::string(review_file);
}

int RunAppform(TextPc& pc, std::string_view review_file) {
  try {
    StartUp(pc, review_file);
    MainSequence(pc);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

std::string RuntimeErrorReport(int code, CodeLocation at) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code % 1000,
                static_cast<unsigned>(at.segment), static_cast<unsigned>(at.offset));
  return text;
}

void CheckIo(int io_result, CodeLocation at) {
  if (io_result == 0) return;
  TextPc& pc = CurrentPc();
  if (pc.stdout_sink) pc.stdout_sink(RuntimeErrorReport(io_result, at));
  pc.Exit(io_result);
}

void ExitBadFile() {
  // The form is already faded in: this fade changes nothing and only takes its time.
  FadeIn();
  RestorePalette();
  // The line goes where the form screen left the cursor: column 1 of row 25, so its
  // line end scrolls the screen up one row.
  ConWriteLine("Error.");
  CursorOn();
  CurrentPc().Exit(1);
}

void WaitForEnter() {
  while (ConReadKey() != 13) {
  }
}

}  // namespace appform
