// Loading libraries at run time by the bare file name a Windows program would
// use ("cpucard.dll" is libcpucard.so here).
#pragma once

#include <string>

namespace platform {

// The folder that plays the system directory: $VESKA_SYSTEM_DIR, else the
// folder chosen at build time.
std::string SystemDirectory();

// "name.dll" -> "libname.so"; a name without ".dll" just gets "lib" and ".so".
std::string SharedLibraryFileName(const std::string& bareName);

// Loads by bare name with the loader's normal search order, then from the
// system directory. Null when neither finds it.
void* LoadLibraryByName(const std::string& bareName);
void* FindSymbol(void* library, const char* name);

// An entry point of a loaded library as a function pointer; null if missing.
template <typename Function>
Function FindFunction(void* library, const char* name) {
    return reinterpret_cast<Function>(FindSymbol(library, name));
}
void UnloadLibrary(void* library);

}  // namespace platform
