/*
 * Walks the field table and writes each stored answer at its slot in the form already on screen.
 */
#include "appform/review_display.h"

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/program_services.h"

namespace appform {
namespace {
constexpr CodeLocation kAtShowField{0x0000, 0x04B2};
}  // namespace

void ShowApplication() {
  const ApplicationRecord& record = TheApplicationRecord();
  for (const FormField& f : FormFieldTable) {
    ConSetCursor(f.column, f.row);
    ConWriteLine(record.*f.member);
    // Given a constant 0, CheckIo returns at once.
    CheckIo(0, kAtShowField);
  }
}

}  // namespace appform
