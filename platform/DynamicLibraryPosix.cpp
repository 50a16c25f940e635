// Dynamic loading with dlopen/dlsym/dladdr.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/DynamicLibrary.h"

namespace platform {

std::string ModuleFilePath(const void* addressInModule) {
    Dl_info info{};
    if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

DynamicLibrary DynamicLibrary::LoadFile(const std::string& path) {
    return DynamicLibrary(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* DynamicLibrary::FindSymbol(const char* name) const {
    return handle_ != nullptr && name != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace platform
