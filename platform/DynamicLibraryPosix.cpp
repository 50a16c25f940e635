// SPDX-License-Identifier: Apache-2.0
// Dynamic loading with dlopen/dlsym/dladdr.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/DynamicLibrary.h"
#include "platform/SystemPaths.h"

namespace platform {

namespace detail {

const char* const kFolderSeparators = "/";
const char kFolderSeparator = '/';

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string DefaultSystemDirectory() { return VESKA_SYSTEM_DIR_DEFAULT; }

}  // namespace detail

// Both "card" and "card.dll" give "libcard.so". The ending is matched in lower case only, so
// "card.DLL" becomes "libcard.DLL.so", and a bare ".dll" counts as a stem because something must
// stand before the ending.
std::string SharedLibraryFileName(const std::string& bareName) {
    static const std::string kDll = ".dll";
    std::string stem = bareName;
    if (stem.size() > kDll.size() &&
        stem.compare(stem.size() - kDll.size(), kDll.size(), kDll) == 0) {
        stem.resize(stem.size() - kDll.size());
    }
    return "lib" + stem + ".so";
}

std::string ModuleFilePath(const void* addressInModule) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object, and info then holds nothing
    // usable.
    if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

// A second reference, taken with RTLD_NODELETE, that is never given back.
bool KeepModuleLoaded(const void* addressInModule) {
    const std::string file = ModuleFilePath(addressInModule);
    // RTLD_NOLOAD makes dlopen succeed only for an object that is already loaded, so a file name
    // that no longer matches gives false instead of loading a second library.
    return !file.empty() && dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The error_code overload keeps a failed read of the link from throwing; the caller gets an
    // empty string.
    return error ? std::string() : executable.parent_path().string();
}

DynamicLibrary DynamicLibrary::LoadFile(const std::string& path) {
    // RTLD_NOW resolves undefined functions here, so a library with a missing dependency fails at
    // load and not at its first call. RTLD_LOCAL keeps its symbols from satisfying libraries
    // loaded later.
    return DynamicLibrary(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

// dlopen searches the run path, $LD_LIBRARY_PATH and the system's library
// folders for a name without a slash, never the current directory.
DynamicLibrary DynamicLibrary::LoadFromLoaderSearch(const std::string& fileName) {
    return LoadFile(fileName);
}

void* DynamicLibrary::FindSymbol(const char* name) const {
    return handle_ != nullptr && name != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    // With the handle cleared, a second Unload does nothing and FindSymbol returns null.
    handle_ = nullptr;
}

}  // namespace platform
