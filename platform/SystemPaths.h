// What the shared parts of the layer ask of each system's side
// (*Posix.cpp or *Win32.cpp). Not for callers outside platform/.
#pragma once

#include <string>

namespace platform::detail {

// The characters that end a folder name inside a file name.
extern const char* const kFolderSeparators;
// The separator put between a folder and a name.
extern const char kFolderSeparator;

// The system directory when $VESKA_SYSTEM_DIR names none.
std::string DefaultSystemDirectory();
// The library's settings file when $VKVESKA_CONFIG names none.
std::string DefaultSettingsFilePath();

}  // namespace platform::detail
