#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {

std::string SystemDirectory() {
    const char* fromEnvironment = std::getenv("VESKA_SYSTEM_DIR");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return VESKA_SYSTEM_DIR_DEFAULT;
}

std::string SharedLibraryFileName(const std::string& bareName) {
    static const std::string kDll = ".dll";
    std::string stem = bareName;
    if (stem.size() > kDll.size() &&
        stem.compare(stem.size() - kDll.size(), kDll.size(), kDll) == 0) {
        stem.resize(stem.size() - kDll.size());
    }
    return "lib" + stem + ".so";
}

void* LoadLibraryByName(const std::string& bareName) {
    const std::string file = SharedLibraryFileName(bareName);
    if (void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    const std::string inSystemDirectory = SystemDirectory() + "/" + file;
    return dlopen(inSystemDirectory.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

void UnloadLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace platform
