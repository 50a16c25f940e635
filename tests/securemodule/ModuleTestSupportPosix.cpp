// SPDX-License-Identifier: Apache-2.0
// The secure module tests' view of loaded libraries and folders on POSIX
// systems: the loader's list of objects, symbolic links, dlopen without
// loading.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>

#include "ModuleTestSupport.h"

namespace mirextest {

// Walks the loader's own list, so a build counts from its loading until it is really unmapped.
std::vector<std::string> LoadedClientBuilds() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string name =
                std::filesystem::path(info->dlpi_name == nullptr ? "" : info->dlpi_name)
                    .filename()
                    .string();
            // A match at position 0 is a prefix test, so both libcpucard_client.so and
            // libcpucard_client1.so count.
            if (name.rfind("libcpucard_client", 0) == 0) {
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            }
            // A non-zero answer would end the walk at this object.
            return 0;
        },
        &names);
    return names;
}

std::string MakeSystemDirectory(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& links) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mirex-" + std::to_string(getpid()) + "-" + name);
    // Clears what an earlier call with the same name left; create_symlink throws when the link
    // already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [file, target] : links) {
        std::filesystem::create_symlink(target, folder / file);
    }
    return folder.string();
}

int StubOpenCalls(const std::string& folder) {
    // RTLD_NOLOAD finds the library only if it is already loaded, but a hit still adds a
    // reference, which the dlclose below gives back.
    void* stub = dlopen((folder + "/libcpucard_client.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (stub == nullptr) return -1;
    const auto calls = reinterpret_cast<int (*)()>(dlsym(stub, "StubClient_OpenCalls"));
    // Calls into the library while this reference still holds it.
    const int count = calls == nullptr ? -1 : calls();
    dlclose(stub);
    return count;
}

}  // namespace mirextest
