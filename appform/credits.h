// The credits line that closes an entry run.
#pragma once

namespace appform {

// Fades out, writes the credits line on a cleared screen and fades back in.
void ShowCredits();

}  // namespace appform
