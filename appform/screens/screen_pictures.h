// The pictures from which the stored screens are made, for the developer's viewer.
#pragma once

#include "appform/screens/screen_encoder.h"

namespace appform::screens {

Picture LogoPicture();
Picture FormPicture();

}  // namespace appform::screens
