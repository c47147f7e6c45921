// The console's ANSI driver over arbitrary streams: it must never crash, never write
// outside the text memory, and never leave the cursor off the 80 x 25 screen. The first
// byte picks the driver's variant; the stream arrives in writes of varying size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"

namespace {

class IdleHost final : public appform::Host {
 public:
  void Wait(appform::TextPc&, std::optional<uint64_t>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  appform::VirtualClock clock;
  IdleHost host;
  appform::TextPc pc(clock, host);
  appform::AnsiDriver driver(
      pc, {.deferred_wrap = (data[0] & 1) != 0, .save_attribute = (data[0] & 2) != 0});
  driver.Install();
  const size_t chunk = 1 + (data[0] >> 2);
  for (size_t i = 1; i < size; i += chunk) {
    const size_t n = size - i < chunk ? size - i : chunk;
    pc.con_device(data + i, n);
    if (pc.cursor_col < 1 || pc.cursor_col > appform::kColumns || pc.cursor_row < 1 ||
        pc.cursor_row > appform::kRows || driver.saved_col() < 1 ||
        driver.saved_col() > appform::kColumns || driver.saved_row() < 1 ||
        driver.saved_row() > appform::kRows) {
      std::abort();
    }
  }
  return 0;
}
