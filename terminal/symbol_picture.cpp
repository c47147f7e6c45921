#include "terminal/symbol_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "terminal/sequences.h"

namespace term {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

void free_gstring(GString* s) { g_string_free(s, TRUE); }

ChafaCanvasMode canvas_mode(SymbolColours colours) {
  switch (colours) {
    case SymbolColours::kTrueColour:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    // 240 colours: the cube and grey ramp, never the 16 themed colours.
    case SymbolColours::kIndexed256:
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case SymbolColours::kIndexed16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
  }
  return CHAFA_CANVAS_MODE_INDEXED_240;
}

// The terminal's sequences as libchafa knows them for TERM, completed by its fallback table:
// without the fallback an unknown terminal gets no colour sequences and nothing is printed.
Owned<ChafaTermInfo, chafa_term_info_unref> term_info() {
  ChafaTermDb* db = chafa_term_db_get_default();
  gchar** env = g_get_environ();
  Owned<ChafaTermInfo, chafa_term_info_unref> info(chafa_term_db_detect(db, env));
  g_strfreev(env);
  Owned<ChafaTermInfo, chafa_term_info_unref> fallback(chafa_term_db_get_fallback_info(db));
  if (info && fallback) chafa_term_info_supplement(info.get(), fallback.get());
  return info ? std::move(info) : std::move(fallback);
}

}  // namespace

PixelSize SymbolPictureCells(PixelSize picture, const SymbolArea& area) {
  if (picture.width <= 0 || picture.height <= 0 || area.columns <= 0 || area.rows <= 0)
    return {0, 0};
  const bool known = area.cell.width > 0 && area.cell.height > 0;
  const int64_t cw = known ? area.cell.width : 1;
  const int64_t ch = known ? area.cell.height : 2;
  // A cell shows at least one of the picture's pixels: a larger window (a terminal may
  // claim any size) gives no more cells than the picture has pixels across and down, so
  // the canvas stays the size of the picture at most.
  const int columns = std::min(area.columns, picture.width);
  const int rows = std::min(area.rows, picture.height);
  // In the terminal's pixels (real or assumed), then back to whole cells; in 64 bits, as
  // a cell's size comes from the terminal.
  constexpr int64_t kMaxInt = std::numeric_limits<int>::max();
  const PixelSize px = FillPicture(picture, {static_cast<int>(std::min(columns * cw, kMaxInt)),
                                             static_cast<int>(std::min(rows * ch, kMaxInt))});
  return {static_cast<int>(std::clamp<int64_t>((px.width + cw / 2) / cw, 1, columns)),
          static_cast<int>(std::clamp<int64_t>((px.height + ch / 2) / ch, 1, rows))};
}

std::vector<std::string> RenderSymbols(const RgbImage& image, SymbolColours colours,
                                       const SymbolArea& area, SymbolSet set) {
  std::vector<std::string> rows;
  if (!image.valid()) return rows;
  const PixelSize cells = SymbolPictureCells({image.width, image.height}, area);
  if (cells.width <= 0 || cells.height <= 0) return rows;

  Owned<ChafaSymbolMap, chafa_symbol_map_unref> symbols(chafa_symbol_map_new());
  if (set == SymbolSet::kLinuxConsole) {
    // The console font's block elements: space, upper half, lower half, full, left half,
    // right half.
    for (const gunichar c : {0x20u, 0x2580u, 0x2584u, 0x2588u, 0x258Cu, 0x2590u})
      chafa_symbol_map_add_by_range(symbols.get(), c, c);
  } else {
    chafa_symbol_map_add_by_tags(
        symbols.get(),
        static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  }
  Owned<ChafaCanvasConfig, chafa_canvas_config_unref> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), cells.width, cells.height);
  chafa_canvas_config_set_canvas_mode(config.get(), canvas_mode(colours));
  chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
  // Plain sequences only (no repeat-character sequence), which every terminal knows.
  chafa_canvas_config_set_optimizations(config.get(), CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  if (area.cell.width > 0 && area.cell.height > 0)
    chafa_canvas_config_set_cell_geometry(config.get(), area.cell.width, area.cell.height);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // A fuzzing build has libchafa try the fewest symbols a cell: the symbols it picks are
  // not what is fuzzed, the program around them is.
  chafa_canvas_config_set_work_factor(config.get(), 0.0F);
#endif

  Owned<ChafaCanvas, chafa_canvas_unref> canvas(chafa_canvas_new(config.get()));
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, image.pixels.data(), image.width,
                               image.height, image.width * 3);
  const auto info = term_info();
  Owned<GString, free_gstring> text(chafa_canvas_print(canvas.get(), info.get()));
  if (!text) return rows;

  // libchafa separates the rows with line feeds; a row keeps its colours only from its own
  // sequences, so each is closed with a reset and reopened by the next row's first cell.
  const std::string_view all(text->str, text->len);
  std::size_t at = 0;
  while (at <= all.size() && static_cast<int>(rows.size()) < cells.height) {
    std::size_t nl = all.find('\n', at);
    if (nl == std::string_view::npos) nl = all.size();
    std::string row(all.substr(at, nl - at));
    if (!row.empty() && row.back() == '\r') row.pop_back();
    row += seq::kSgrReset;
    rows.push_back(std::move(row));
    at = nl + 1;
  }
  return rows;
}

}  // namespace term
