// Any bytes a terminal sends back to the picture probe are read without a fault, and the
// decision made from them never offers an area with negative or absurd sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/picture_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const term::ProbeAnswers answers = term::ParseProbeAnswers(bytes);
  term::PictureEnvironment env;
  env.input_is_tty = true;
  env.output_is_tty = true;
  env.term = "xterm-256color";
  const term::TerminalGeometry geometry{80, 25, 0, 0};
  const term::PictureCapabilities caps = term::DecidePictureCapabilities(env, answers, geometry);
  if (caps.area.width < 0 || caps.area.height < 0 || caps.cell.width < 0 || caps.cell.height < 0)
    std::abort();
  return 0;
}
