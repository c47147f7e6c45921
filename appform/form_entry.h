// Form entry: the answers typed slot by slot into the program's record.
#pragma once

namespace appform {

// For each field of FormFieldTable in order: the cursor to the first dot of its slot, one
// line of input, its first max_length characters into the member. The form must already
// be on the screen.
void EnterForm();

}  // namespace appform
