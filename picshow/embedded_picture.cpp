// The no-argument forms, over the program's own data block with the embedded picture.
#include "picshow/find_picture.h"
#include "picshow/picture/data_image.h"
#include "picshow/program_flow.h"

namespace picshow {

std::optional<uint16_t> FindPicture() { return FindPicture({DataImage, kDataImageSize}); }

int RunPicshow() { return RunPicshow({DataImage, kDataImageSize}); }

}  // namespace picshow
