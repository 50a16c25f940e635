// SPDX-License-Identifier: Apache-2.0
// The secure module tests' view of loaded libraries and folders on Windows:
// the process's module list, copies in place of symbolic links (which need
// a privilege there), and a module looked up by its name without loading it.
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ModuleTestSupport.h"

namespace mirextest {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<std::string> LoadedClientBuilds() {
    HMODULE modules[1024];
    DWORD needed = 0;
    std::vector<std::string> names;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) return names;
    const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), std::size(modules));
    for (DWORD i = 0; i < count; ++i) {
        char name[MAX_PATH] = {};
        if (GetModuleBaseNameA(GetCurrentProcess(), modules[i], name, sizeof name) == 0) continue;
        if (Lower(name).rfind("cpucard_client", 0) == 0) names.push_back(Lower(name));
    }
    return names;
}

std::string MakeSystemDirectory(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& links) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("mirex-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [file, target] : links) {
        std::filesystem::copy_file(target, folder / file);
    }
    return folder.string();
}

// The module loaded as cpucard_client.dll, whichever folder it came from.
int StubOpenCalls(const std::string&) {
    const HMODULE stub = GetModuleHandleA("cpucard_client.dll");
    if (stub == nullptr) return -1;
    const auto calls = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(stub, "StubClient_OpenCalls")));
    return calls == nullptr ? -1 : calls();
}

}  // namespace mirextest
