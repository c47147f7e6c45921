// Any bytes a terminal sends back to the picture or palette probe are read without a fault,
// the decision made from them never offers a cell or picture room with negative or absurd
// sizes nor the Linux console's palette sequence to a terminal that is not one, and the
// input decoder makes no more keys than it was given bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/input_decoder.h"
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

  // The same bytes in two reads, split in the middle, through the input decoder that expects
  // answers: no more keys than bytes, and nothing held once the time is up.
  term::InputDecoder decoder;
  decoder.ExpectAnswers();
  std::vector<term::Event> keys;
  decoder.Feed(bytes.substr(0, size / 2), 0, keys);
  decoder.Feed(bytes.substr(size / 2), 1, keys);
  decoder.Tick(UINT64_MAX, keys);
  if (keys.size() > size || decoder.Deadline()) std::abort();
  return 0;
}
