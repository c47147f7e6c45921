// Checks of what a whole program wrote to its terminal. Built into a library of its own,
// without the fuzzer's coverage instrumentation, and searching without memcmp (which the
// fuzzer hooks on every call): the checks are the oracle, not what is fuzzed, and would
// otherwise cost more than the run they check.
#pragma once

#include <cstddef>
#include <string_view>

namespace fuzz {

// Where `needle` (not empty) first occurs in `text` at or after `from`; npos when nowhere.
size_t Find(std::string_view text, std::string_view needle, size_t from = 0);

// Whether out is made only of what the renderer and the encoders write: printable ASCII,
// UTF-8, CR, LF, BS, and escape sequences (CSI, DCS/APC/OSC strings with printable
// contents, two- and three-byte escapes), and BEL with `bells` (a program whose PC beeps).
// Gives the offset of the first byte that is not, or npos.
size_t BadByte(std::string_view out, bool bells = false);

// The last of `on` comes before the last of `off` (or `on` never came).
bool TurnedOff(std::string_view out, std::string_view on, std::string_view off);

// Whether a piece of `typed` that holds a control byte or a non-ASCII byte comes back in
// `out` as it was (in pieces of six bytes). The control bytes a program writes itself (ESC,
// CR, LF, BS, BEL) make no piece suspect: ESC with printable bytes may match the program's
// own sequences, such as the cursor's mode or a query, line feeds its own cursor motion;
// every ESC written must start a well-formed sequence anyway. With `text_shown` (a program that
// shows what is typed) non-ASCII bytes alone make no piece suspect: typed UTF-8 text comes back as
// the same UTF-8.
bool EchoesTyped(std::string_view out, std::string_view typed, bool text_shown = false);

}  // namespace fuzz
