// SPDX-License-Identifier: Apache-2.0
// Libraries loaded at run time: drivers, the card client library and the
// libraries that stand on them. Callers name a library the way a Windows
// program would ("cpucard.dll"); here that is libcpucard.so.
#pragma once

#include <string>

namespace platform {

// The folder that plays the system directory: $VESKA_SYSTEM_DIR when it is an
// absolute path, else the folder chosen at build time.
std::string SystemDirectory();

// The file name of a library the program names "name.dll": "libname.so" here
// (a name without ".dll" just gets "lib" and ".so"); on Windows the name
// itself, with ".dll" added when it has none.
std::string SharedLibraryFileName(const std::string& bareName);

// The folder (no trailing separator) of the loaded module that holds the
// given address: a library passes the address of one of its own functions or
// objects to find files beside itself. Empty when the address is in no module.
std::string ModuleFolder(const void* addressInModule);
// The subfolder of that module's folder ("<folder>/<subfolder>"); empty when
// the address is in no module.
std::string ModuleSubfolder(const void* addressInModule, const std::string& subfolder);
// The full file name of that module; empty when the address is in no module.
std::string ModuleFilePath(const void* addressInModule);
// The folder of the process's executable (where a module looked up by a
// name that is not loaded points on Windows); empty when unknown.
std::string ExecutableFolder();

// Keeps the loaded module that holds the address in memory until the process
// ends, however often it is unloaded (what -z nodelete does at link time).
// False when the address is in no module.
bool KeepModuleLoaded(const void* addressInModule);

// One loaded library; unloaded when the object goes. Move-only.
class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Unload(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // By bare name: the loader's own search order first, then the folder
    // given (when it is an absolute path), then the system directory. Never
    // the current directory by our doing. Not loaded when none finds it.
    static DynamicLibrary LoadByName(const std::string& bareName,
                                     const std::string& folderBeforeSystem = {});
    // Exactly the file at path.
    static DynamicLibrary LoadFile(const std::string& path);

    bool IsLoaded() const { return handle_ != nullptr; }
    // An entry point as a function pointer; null when missing or not loaded.
    template <typename FunctionPointer>
    FunctionPointer Find(const char* name) const {
        return reinterpret_cast<FunctionPointer>(FindSymbol(name));
    }
    void Unload();

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    // The system loader's own search for a file name without a folder.
    static DynamicLibrary LoadFromLoaderSearch(const std::string& fileName);
    void* FindSymbol(const char* name) const;

    void* handle_ = nullptr;
};

}  // namespace platform
