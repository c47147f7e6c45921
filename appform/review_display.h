// Review mode: the stored answers written into the form's slots.
#pragma once

namespace appform {

// Writes every field of the program's record at its slot, in the field table's order,
// through the direct console in the console attribute.
void ShowApplication();

}  // namespace appform
