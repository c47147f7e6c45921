// Any bytes a terminal sends back to the picture or palette probe are read without a fault,
// the decision made from them never offers a cell or picture room with negative or absurd
// sizes nor the Linux console's palette sequence to a terminal that is not one, and the
// late-answer filter passes on no more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/capabilities.h"
#include "terminal/picture_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const term::ProbeAnswers answers = term::ParseProbeAnswers(bytes);
  term::TerminalEnvironment env;
  env.input_is_tty = true;
  env.output_is_tty = true;
  env.term = "xterm-256color";
  env.terminfo_colours = 256;
  const term::TerminalGeometry geometry{80, 25, 0, 0};
  const term::TerminalAbilities a = term::DecideAbilities(env, answers, geometry);
  const term::PixelSize room = term::PictureRoom(a);
  if (a.cell.width <= 0 || a.cell.height <= 0 || room.width < 0 || room.height < 0) std::abort();
  (void)term::SecondProbeQuery(env, answers);
  const term::PixelSize fitted = term::FitPicture({800, 600}, room);
  if (fitted.width < 0 || fitted.height < 0) std::abort();
  if (a.palette == term::PaletteKind::kLinuxConsole) std::abort();
  // The same answers from a terminal whose TERM says Linux console.
  env.term = "linux";
  env.terminfo_colours = 8;
  const term::TerminalAbilities console = term::DecideAbilities(env, answers, geometry);
  if (console.palette == term::PaletteKind::kLinuxConsole && !term::AnswersAsLinuxConsole(answers))
    std::abort();

  // The same bytes in two reads, split in the middle.
  term::LateAnswerFilter filter;
  std::string keys;
  filter.Filter(bytes.substr(0, size / 2), keys);
  filter.Filter(bytes.substr(size / 2), keys);
  if (keys.size() > size) std::abort();
  return 0;
}
