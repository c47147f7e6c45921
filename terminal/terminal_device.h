// The terminal a runtime reads and writes through. The runtime (runtime.h) knows nothing of
// descriptors, signals or real time: it asks its device for bytes, waits on it, writes to it,
// and takes every time from the device's clock. Three devices keep this contract:
//   - TtyDevice (tty.h): a terminal on two descriptors (or a pipe or a file as input, or no
//     terminal at all), raw mode, signals, poll on the monotonic clock;
//   - ScriptedTerminal (scripted_terminal.h): in memory, for tests and fuzz targets: input
//     bytes and notes at scripted times on a virtual clock that a wait moves, every write kept;
//   - the browser's terminal in the web build, where a blocking wait yields to the page.
//
// The contract, for every device:
//   - The device is taken when it is made (raw input, SetupString(mouse) written where it
//     shows) and given back by Restore, which is safe to repeat and is also called by the
//     destructor. Restore writes the ending bytes, then RestoreString(final row, rows), then
//     puts the terminal's settings back.
//   - All times are milliseconds of NowMs(), one monotonic clock of any origin. A device whose
//     clock is virtual moves it only inside Wait.
//   - Wait blocks until input is there, a note is pending, or the clock reaches the deadline;
//     it never returns early for nothing else (a spurious wake-up waits on). Input is appended
//     to `input`, at most `max_input` bytes; with max_input 0 no input is read (only notes and
//     the deadline end the wait). A deadline already past still takes the input that is there.
//     With no deadline the wait lasts until input or a note: a device that knows nothing more
//     will ever come (a script at its end) returns kEnded instead of blocking for ever.
//   - kEnded: the input is at its end (end of file, the terminal gone); no byte comes any more.
//     Later waits with a deadline still last until it (or a note) and return kEnded; without
//     one they return kEnded at once.
//   - Notes (SIGINT, a resize, a resume after a stop) are reported once each by TakeNotes;
//     a Wait returns kNote as soon as one is pending, also when it was pending before the call.
//   - Write writes everything (false once the terminal is gone); the writes are the only bytes
//     that reach the terminal besides the set-up and the give-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/capabilities.h"

namespace term {

struct TermSize {
  int cols = 0;
  int rows = 0;
};

// How a device is taken (each device's constructor takes these).
struct TakeOptions {
  bool mouse = false;    // report mouse buttons (SGR form); SetupString switches it on
  int screen_rows = 25;  // the prompt goes below this row at the end unless SetFinalRow moves it
  bool suspend = true;   // Ctrl-Z / SIGTSTP gives the terminal back and stops; a resume takes it
};

// What happened besides bytes since the last TakeNotes.
struct DeviceNotes {
  bool interrupt = false;  // SIGINT: the PC's Ctrl-Break
  bool resized = false;    // the window changed its size
  bool resumed = false;    // back from a stop: the terminal is ours again, its contents unknown
  bool any() const { return interrupt || resized || resumed; }
  friend bool operator==(const DeviceNotes&, const DeviceNotes&) = default;
};

class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;

  // Whether the output is a terminal this device took (what is written shows). False:
  // nothing was set up and nothing is restored.
  virtual bool shows() const = 0;
  // Whether the input is the terminal's own, raw (keys, mouse reports, answers to queries).
  // False: the bytes of a pipe or a file (or no input at all), each byte a key (ByteKeys).
  virtual bool keys_from_terminal() const = 0;

  // The device's clock in milliseconds: the runtime's clock, on which every deadline is.
  virtual uint64_t NowMs() const = 0;

  enum class Wake : uint8_t { kInput, kTimeout, kNote, kEnded };
  // See the contract above.
  virtual Wake Wait(std::optional<uint64_t> deadline_ms, size_t max_input, std::string& input) = 0;
  // The notes pending, each cleared once taken.
  virtual DeviceNotes TakeNotes() = 0;
  // Throws away what the terminal sent that was not read yet (answers still owed at the end,
  // so that none reaches the shell).
  virtual void DiscardInput() = 0;

  // Writes all the bytes; false once the terminal is gone.
  virtual bool Write(std::string_view bytes) = 0;
  // The window in cells, and in pixels where the device knows them (0 where not); columns or
  // rows 0 where the size is unknown.
  virtual TerminalGeometry Geometry() const = 0;
  // Whether the process is in the terminal's foreground: a background job draws and asks
  // nothing (its writes could stop it, its queries leave answers for the shell).
  virtual bool InForeground() const = 0;

  // The row (1-based) where the shell's prompt goes at any ending from now on.
  virtual void SetFinalRow(int row) = 0;
  // Bytes written before the restore string at every ending (a signal's and a crash's too)
  // and at a suspend: what leaves the screen as the program wants it left, of any length.
  virtual void SetEndingBytes(std::string_view bytes) = 0;
  // Gives the terminal back (ending bytes, restore string, settings). Safe to repeat.
  virtual void Restore() = 0;
};

}  // namespace term
