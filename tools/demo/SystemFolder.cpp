// SPDX-License-Identifier: Apache-2.0
// The demo's own system directory for the provider, the adapter and the
// secure module.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "DemoSteps.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// The fixtures the libraries read from the system directory, by the names
// they look for.
constexpr std::pair<const char*, const char*> kCertificates[] = {
    {"root.der", "root.cer"}, {"server1s.cer", "server1s.cer"}, {"card300-enc.der", "env.cer"}};

}  // namespace

SystemFolder::SystemFolder() {
    std::string pattern = fs::temp_directory_path() / "veska-demo-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::printf("cannot make a folder like %s\n", pattern.c_str());
        return;
    }
    path_ = pattern;
    if (!Fill()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
    }
}

SystemFolder::~SystemFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

bool SystemFolder::Fill() const {
    const fs::path folder = path_;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VESKA_SYSTEM_DIR_BUILD, error)) {
        fs::create_symlink(entry.path(), folder / entry.path().filename(), error);
        if (error) break;
    }
    for (const auto& [fixture, name] : kCertificates) {
        if (!error) fs::copy_file(Fixture(fixture), folder / name, error);
    }
    if (error) std::printf("cannot fill %s: %s\n", path_.c_str(), error.message().c_str());
    return !error;
}

}  // namespace demo
