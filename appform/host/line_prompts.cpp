/*
 * Writes a field's label when the cursor stands at that field's start, and the ^C line at most
 * once, however often Break is called.
 */
#include "appform/host/line_prompts.h"

#include <string>

#include "appform/application_record.h"
#include "appform/host/application_export.h"

namespace appform {

void LinePrompts::BeforeKeyWait(const TextPc& pc) {
  if (!ask_) return;
  for (size_t i = next_; i < FormFieldTable.size(); ++i) {
    const FormField& field = FormFieldTable[i];
    if (pc.cursor_col != field.column || pc.cursor_row != field.row) continue;
    write_(std::string(kAnswerLabels[i]) + ": ");
    // Fields before i are passed over for good, so no label comes twice.
    next_ = i + 1;
    return;
  }
}

void LinePrompts::Break(bool keyed) {
  if (broken_) return;
  broken_ = true;
  // Backspace is the one cursor movement every terminal has.
  write_(keyed && echoes_control_ ? "\b\b^C\r\n" : "^C\r\n");
}

}  // namespace appform
