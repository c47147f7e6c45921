// picshow_make_picture OUTPUT.pcx
// Draws the guild's picture and writes it as a 16-colour, 4-plane PCX file.
#include <cstdio>
#include <fstream>

#include "picshow/picture/art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picshow_make_picture OUTPUT.pcx\n");
    return 2;
  }
  const std::vector<uint8_t> pcx =
      picshow::EncodePcx16(picshow::DrawGuildPicture(), picshow::GuildPalette());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "picshow_make_picture: error: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
