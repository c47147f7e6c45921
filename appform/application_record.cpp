/*
 * Assigns through the table's member pointer, so one function serves every field.
 */
#include "appform/application_record.h"

namespace appform {

void StoreField(ApplicationRecord& record, const FormField& field, std::string_view text) {
  record.*field.member = std::string(text.substr(0, field.max_length));
}

}  // namespace appform
