#include "appform/form_entry.h"

#include "appform/application_record.h"
#include "appform/console/direct_console.h"

namespace appform {

void EnterForm() {
  for (const FormField& field : FormFieldTable) {
    ConSetCursor(field.column, field.row);
    // Reading the keyboard sets no I/O error, so there is nothing to check here.
    const std::string line = ConReadLine();
    StoreField(TheApplicationRecord(), field, line);
  }
}

}  // namespace appform
