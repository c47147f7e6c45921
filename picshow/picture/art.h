// The picture picshow carries: "zzQM" and the Guild of Silent Night Weavers, drawn
// entirely by the code in art.cpp, the same pixels on every build.
#pragma once

#include "picshow/picture/pcx_writer.h"

namespace picshow {

inline constexpr int kPictureWidth = 800;
inline constexpr int kPictureHeight = 562;

Palette16 GuildPalette();
Raster DrawGuildPicture();

}  // namespace picshow
