#include "appform/screens/ansi_screen.h"

#include <array>
#include <cstdint>

#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"
#include "appform/program_services.h"

namespace appform {
namespace {

constexpr CodeLocation kAtOpenCon{0x0000, 0x0512};
constexpr CodeLocation kAtWritePiece{0x0000, 0x0537};
constexpr CodeLocation kAtCloseCon{0x0000, 0x0558};

constexpr uint8_t kOpenReadWrite = 0x02;
constexpr uint16_t kCharacterDevice = 0x0080;  // device information, bit 7

// A text output channel as a run-time library keeps one: a 128-byte buffer in front of a
// DOS handle. For a character device the buffer goes to DOS at the end of every line;
// otherwise when it is full and at the close. A short count is not an error here.
class TextChannel {
 public:
  explicit TextChannel(TextPc& pc) : pc_(pc) {}

  int Open(const char* name) {
    int result = pc_.DosOpen(name, kOpenReadWrite, handle_);
    if (result != 0) return result;
    uint16_t info = 0;
    if (pc_.DosDeviceInfo(handle_, info) == 0) device_ = (info & kCharacterDevice) != 0;
    return 0;
  }

  // Writes text and a line end; gives the I/O result of the line.
  int WriteLine(std::string_view text) {
    int result = 0;
    for (char c : text) result = Put(static_cast<uint8_t>(c), result);
    result = Put(0x0D, result);
    result = Put(0x0A, result);
    if (device_ && result == 0) result = Flush();
    return result;
  }

  int Close() {
    const int flushed = Flush();
    const int closed = pc_.DosClose(handle_);
    return flushed != 0 ? flushed : closed;
  }

 private:
  int Put(uint8_t byte, int result) {
    if (used_ == buffer_.size()) {
      const int flushed = Flush();
      if (result == 0) result = flushed;
    }
    buffer_[used_++] = byte;
    return result;
  }

  int Flush() {
    if (used_ == 0) return 0;
    size_t written = 0;
    const int result = pc_.DosWrite(handle_, buffer_.data(), used_, written);
    used_ = 0;
    return result;
  }

  TextPc& pc_;
  uint16_t handle_ = 0;
  bool device_ = false;
  std::array<uint8_t, 128> buffer_{};
  size_t used_ = 0;
};

}  // namespace

void WriteAnsiScreen(AnsiScreen screen) {
  TextChannel con(CurrentPc());
  CheckIo(con.Open("con"), kAtOpenCon);
  for (std::string_view piece : screen) CheckIo(con.WriteLine(piece), kAtWritePiece);
  CheckIo(con.Close(), kAtCloseCon);
}

}  // namespace appform
