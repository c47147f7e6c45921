#include "appform/program_services.h"

#include <cstdio>

#include "appform/console/direct_console.h"
#include "appform/fades.h"
#include "appform/text_helpers.h"

namespace appform {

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
