// The parts of dynamic loading that are the same on every system.
#include "platform/DynamicLibrary.h"

#include <utility>

#include "platform/Environment.h"

namespace platform {

std::string SharedLibraryFileName(const std::string& bareName) {
    static const std::string kDll = ".dll";
    std::string stem = bareName;
    if (stem.size() > kDll.size() &&
        stem.compare(stem.size() - kDll.size(), kDll.size(), kDll) == 0) {
        stem.resize(stem.size() - kDll.size());
    }
    return "lib" + stem + ".so";
}

std::string SystemDirectory() {
    std::string fromEnvironment = EnvironmentValue("VESKA_SYSTEM_DIR");
    if (!fromEnvironment.empty()) return fromEnvironment;
    return VESKA_SYSTEM_DIR_DEFAULT;
}

std::string ModuleFolder(const void* addressInModule) {
    const std::string file = ModuleFilePath(addressInModule);
    if (file.empty()) return {};
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::LoadByName(const std::string& bareName) {
    const std::string file = SharedLibraryFileName(bareName);
    DynamicLibrary library = LoadFile(file);
    if (!library.IsLoaded()) library = LoadFile(SystemDirectory() + "/" + file);
    return library;
}

}  // namespace platform
