// SPDX-License-Identifier: Apache-2.0
// What the shared parts of the layer ask of each system's side
// (*Posix.cpp or *Win32.cpp). Not for callers outside platform/.
#pragma once

#include <string>

namespace platform::detail {

// The characters that end a folder name inside a file name.
extern const char* const kFolderSeparators;
// The separator put between a folder and a name.
extern const char kFolderSeparator;

// A path that does not depend on the working directory: one that starts at
// "/" here; on Windows one that starts at the root of a drive (C:\x), of a
// share (\\server\share\x) or of the current drive (\x, /x), but not "C:x",
// which is relative to drive C's working directory.
bool IsAbsolutePath(const std::string& path);

// The system directory when $VESKA_SYSTEM_DIR names no absolute path.
std::string DefaultSystemDirectory();
// The library's settings file when $VKVESKA_CONFIG names no absolute path.
std::string DefaultSettingsFilePath();

}  // namespace platform::detail
