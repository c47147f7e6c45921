#include "appform/application_record.h"

namespace appform {

namespace {
ApplicationRecord the_record;
}  // namespace

ApplicationRecord& TheApplicationRecord() { return the_record; }

void ResetApplicationRecord() { the_record = ApplicationRecord{}; }

void StoreField(ApplicationRecord& record, const FormField& field, std::string_view text) {
  record.*field.member = std::string(text.substr(0, field.max_length));
}

}  // namespace appform
