// The stored ANSI screens and the channel that sends one to the console device "con".
#pragma once

#include <span>
#include <string_view>

namespace appform {

// A constant full-screen picture: an ordered list of pieces of 1 to 65 bytes, each of
// which the channel sends with a CR LF after it.
using AnsiScreen = std::span<const std::string_view>;

extern const AnsiScreen LogoScreen;
extern const AnsiScreen FormScreen;

// Opens "con" for reading and writing, sends every piece with its line end (one device
// write each) and closes it; any I/O error ends the program through CheckIo.
void WriteAnsiScreen(AnsiScreen screen);

}  // namespace appform
