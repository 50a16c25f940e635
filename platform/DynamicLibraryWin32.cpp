// SPDX-License-Identifier: Apache-2.0
// Dynamic loading with LoadLibraryExA/GetProcAddress. A library named by bare
// name is looked for in the program's folder and the system directory only:
// the loader's default order would also try the current directory, where a
// planted DLL would run.
#include <windows.h>

#include "platform/DynamicLibrary.h"
#include "platform/SystemPaths.h"

namespace platform {

namespace detail {

const char* const kFolderSeparators = "\\/";
const char kFolderSeparator = '\\';

namespace {

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsAbsolutePath(const std::string& path) {
    constexpr std::size_t kDriveRootLength = 3;  // "C:\"
    if (!path.empty() && IsFolderSeparator(path[0])) return true;
    return path.size() >= kDriveRootLength && IsDriveLetter(path[0]) && path[1] == ':' &&
           IsFolderSeparator(path[2]);
}

std::string DefaultSystemDirectory() {
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

}  // namespace detail

namespace {

// The full file name of a loaded module (null: the program); empty when the
// name does not fit or the module is unknown.
std::string ModuleFileName(HMODULE module) {
    char name[32768] = {};
    const DWORD length = GetModuleFileNameA(module, name, sizeof name);
    return length > 0 && length < sizeof name ? std::string(name, length) : std::string();
}

}  // namespace

std::string SharedLibraryFileName(const std::string& bareName) {
    static const std::string kDll = ".dll";
    const bool hasExtension = bareName.size() > kDll.size() &&
                              CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE,
                                             bareName.c_str() + bareName.size() - kDll.size(),
                                             static_cast<int>(kDll.size()), kDll.c_str(),
                                             static_cast<int>(kDll.size())) == CSTR_EQUAL;
    return hasExtension ? bareName : bareName + kDll;
}

std::string ModuleFilePath(const void* addressInModule) {
    HMODULE module = nullptr;
    if (addressInModule == nullptr ||
        !GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(addressInModule), &module)) {
        return {};
    }
    return ModuleFileName(module);
}

bool KeepModuleLoaded(const void* addressInModule) {
    HMODULE module = nullptr;
    return addressInModule != nullptr &&
           GetModuleHandleExA(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               static_cast<LPCSTR>(addressInModule), &module);
}

std::string ExecutableFolder() {
    const std::string executable = ModuleFileName(nullptr);
    const auto separator = executable.find_last_of(detail::kFolderSeparators);
    return separator == std::string::npos ? std::string() : executable.substr(0, separator);
}

DynamicLibrary DynamicLibrary::LoadFromLoaderSearch(const std::string& fileName) {
    return DynamicLibrary(
        LoadLibraryExA(fileName.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// A full path: the library's own folder is searched for what it imports.
DynamicLibrary DynamicLibrary::LoadFile(const std::string& path) {
    return DynamicLibrary(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* DynamicLibrary::FindSymbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace platform
