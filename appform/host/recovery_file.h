// When the application cannot be saved as zzqm.app (the name is a directory, the directory
// is read-only, the disk is full), the answers are not lost: they are written to a
// recovery file in the user's state directory, $XDG_STATE_HOME/zzqm/ (by default
// ~/.local/state/zzqm/), named with the date and time, in the application file's format.
#pragma once

#include <ctime>
#include <string>

#include "appform/application_record.h"

namespace appform {

// The directory for recovery files: $XDG_STATE_HOME/zzqm when that is an absolute path,
// else $HOME/.local/state/zzqm; empty when neither is known. Either argument may be null.
std::string RecoveryDirectory(const char* xdg_state_home, const char* home);

// The application file's bytes for record: the signature line, then one line per field,
// each ending in CR LF.
std::string ApplicationFileBytes(const ApplicationRecord& record);

struct RecoveryResult {
  bool saved = false;
  std::string path;    // the file written
  std::string reason;  // why nothing could be written
};

// Writes record to a new file "zzqm-YYYYMMDD-HHMMSS.app" (local time of now; "-2", "-3"
// ... added when that name is taken) in directory, which is made (mode 0700, with its
// parents) when missing. Never replaces a file.
RecoveryResult WriteRecoveryFile(const ApplicationRecord& record, const std::string& directory,
                                 std::time_t now);

// The line on standard error after a failed save: where the answers were kept, or why
// they could not be kept.
std::string RecoveryNotice(const RecoveryResult& result);

}  // namespace appform
