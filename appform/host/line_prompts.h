// Entry on a terminal that cannot position the cursor (TERM=dumb): the form cannot be drawn
// there, so each answer is asked for by its label, on a line of its own, and the terminal's
// own line editing and echo take the typing. A Ctrl-Break shows "^C" as DOS does.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include "appform/console/text_pc.h"

namespace appform {

class LinePrompts {
 public:
  // `write` sends text to the terminal. `echoes_control`: the terminal echoes a control
  // character typed as two characters (^C, ^\), as the tty driver's ECHOCTL does.
  // `ask`: the labels are asked for (entry; a review asks for nothing).
  LinePrompts(std::function<void(std::string_view)> write, bool echoes_control, bool ask)
      : write_(std::move(write)), echoes_control_(echoes_control), ask_(ask) {}

  // Before the program waits for a key: where the cursor stands at the first dot of a slot
  // not asked for yet, that field's label is the prompt ("Name: ").
  void BeforeKeyWait(const TextPc& pc);
  // The program ends as on Ctrl-Break: "^C" and a line end. `keyed`: the break came as a
  // key or a signal (Ctrl-C, Ctrl-\), not as the end of the input; where the terminal
  // echoes control characters, "^C" is written over the two it echoed for the key.
  void Break(bool keyed);

 private:
  std::function<void(std::string_view)> write_;
  bool echoes_control_;
  bool ask_;
  size_t next_ = 0;  // the first field not asked for yet
  bool broken_ = false;
};

}  // namespace appform
