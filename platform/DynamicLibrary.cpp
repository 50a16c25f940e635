// SPDX-License-Identifier: Apache-2.0
// The parts of dynamic loading that are the same on every system.
#include "platform/DynamicLibrary.h"

#include <utility>

#include "platform/Environment.h"
#include "platform/SystemPaths.h"

namespace platform {

std::string SystemDirectory() {
    std::string fromEnvironment = AbsolutePathFromEnvironment("VESKA_SYSTEM_DIR");
    // Empty means the variable is unset or holds no absolute path, and the build-time folder takes
    // over.
    if (!fromEnvironment.empty()) return fromEnvironment;
    return detail::DefaultSystemDirectory();
}

std::string ModuleFolder(const void* addressInModule) {
    const std::string file = ModuleFilePath(addressInModule);
    if (file.empty()) return {};
    const auto separator = file.find_last_of(detail::kFolderSeparators);
    if (separator == std::string::npos) return ".";
    // A separator at position 0 is the root itself and is kept: "/liba.so" gives "/", while
    // "/opt/x/liba.so" gives "/opt/x".
    return separator == 0 ? file.substr(0, 1) : file.substr(0, separator);
}

std::string ModuleSubfolder(const void* addressInModule, const std::string& subfolder) {
    const std::string folder = ModuleFolder(addressInModule);
    return folder.empty() ? folder : folder + detail::kFolderSeparator + subfolder;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this test a self-move would unload the library and keep nothing.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::LoadByName(const std::string& bareName,
                                          const std::string& folderBeforeSystem) {
    const std::string file = SharedLibraryFileName(bareName);
    DynamicLibrary library = LoadFromLoaderSearch(file);
    if (!library.IsLoaded() && detail::IsAbsolutePath(folderBeforeSystem))
        library = LoadFile(folderBeforeSystem + detail::kFolderSeparator + file);
    if (!library.IsLoaded())
        library = LoadFile(SystemDirectory() + detail::kFolderSeparator + file);
    return library;
}

}  // namespace platform
