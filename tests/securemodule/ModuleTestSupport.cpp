#include "ModuleTestSupport.h"

#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "MirexSecure.h"
#include "support/GbkText.h"

namespace mirextest {

std::string LastMessage() {
    char text[512] = {};
    if (GetErrMsg(text) != 0) return "<GetErrMsg failed>";
    return text;
}

std::string Gbk(const std::string& utf8) { return test_support::Utf8ToGbk(utf8); }

std::vector<std::string> LoadedClientBuilds() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string name =
                std::filesystem::path(info->dlpi_name == nullptr ? "" : info->dlpi_name)
                    .filename()
                    .string();
            if (name.rfind("libcpucard_client", 0) == 0) {
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            }
            return 0;
        },
        &names);
    return names;
}

std::string MakeSystemDirectory(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& links) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mirex-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [file, target] : links) {
        std::filesystem::create_symlink(target, folder / file);
    }
    return folder.string();
}

void UseSystemDirectory(const std::string& folder) {
    setenv("VESKA_SYSTEM_DIR", folder.c_str(), 1);
}

}  // namespace mirextest
