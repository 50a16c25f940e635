// SPDX-License-Identifier: Apache-2.0
// Loading libraries by bare Windows name, typed entry points, unloading,
// keeping a library loaded for good, and finding a module's own folder, on a
// small library built for these tests.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/DynamicLibrary.h"
#include "platform/EntryPoints.h"
#include "support/ScopedEnvironment.h"

namespace {

// Runs the platform loader on small modules built for the tests and checks what it finds, what it
// refuses and what stays mapped in the process. Searches by bare name depend on VESKA_SYSTEM_DIR,
// which SystemDirectoryOverride sets for a scope, and IsResident asks the dynamic loader itself
// whether a file is mapped. Mapped libraries are state shared by the whole program: several tests
// need kModuleFile to be absent, so each DynamicLibrary is a local or a temporary that releases it
// at the end of its scope or statement.
const std::string kLibraryDir = VESKA_TEST_MODULE_DIR;
const std::string kModuleFile = kLibraryDir + "/libplatform_test_module.so";
constexpr char kModuleName[] = "platform_test_module.dll";

// Points VESKA_SYSTEM_DIR somewhere for one test and restores it afterwards.
class SystemDirectoryOverride : public test_support::ScopedEnvironment {
  public:
    explicit SystemDirectoryOverride(const std::string& folder)
        : ScopedEnvironment("VESKA_SYSTEM_DIR", folder.c_str()) {}
};

bool IsResident(const std::string& path) {
    // RTLD_NOLOAD returns a handle only when the file is already mapped, but it still adds a
    // reference. Without the dlclose the check itself would keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

using Answer = int (*)();

// The .dll ending is replaced by .so and lib is put in front, with upper and lower case kept; a
// name without the ending is treated the same way.
TEST(DynamicLibrary, WindowsNamesMapToSharedObjects) {
    EXPECT_EQ(platform::SharedLibraryFileName("cpucard.dll"), "libcpucard.so");
    EXPECT_EQ(platform::SharedLibraryFileName("VeskaReader.dll"), "libVeskaReader.so");
    EXPECT_EQ(platform::SharedLibraryFileName("cpucard_client1pcsc.dll"),
              "libcpucard_client1pcsc.so");
    EXPECT_EQ(platform::SharedLibraryFileName("plain"), "libplain.so");
}

TEST(DynamicLibrary, SystemDirectoryComesFromTheEnvironment) {
    {
        // The inner block ends this override before the next one starts, so each sets the variable
        // on its own.
        SystemDirectoryOverride system("/opt/veska/system");
        EXPECT_EQ(platform::SystemDirectory(), "/opt/veska/system");
    }
    SystemDirectoryOverride empty("");
    EXPECT_EQ(platform::SystemDirectory(), VESKA_SYSTEM_DIR_DEFAULT);
}

// A relative folder would be the working directory's: the variable is then
// ignored, as if it were not set.
TEST(DynamicLibrary, RelativeSystemDirectoryIsIgnored) {
    for (const char* relative : {".", "lib/veska", "./veska", "../veska"}) {
        SystemDirectoryOverride system(relative);
        EXPECT_EQ(platform::SystemDirectory(), VESKA_SYSTEM_DIR_DEFAULT) << relative;
    }
}

TEST(DynamicLibrary, NoLibraryIsLoadedFromTheWorkingDirectory) {
    // The test library sits in the working directory, as a planted one would.
    test_support::ScopedWorkingDirectory here(kLibraryDir);
    SystemDirectoryOverride system(".");
    // The file does exist in the working directory, so a search that accepted "." would find it.
    const platform::DynamicLibrary module = platform::DynamicLibrary::LoadByName(kModuleName);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_FALSE(IsResident(kModuleFile));
}

TEST(DynamicLibrary, LoadsByBareNameFromTheSystemDirectory) {
    SystemDirectoryOverride system(kLibraryDir);
    const platform::DynamicLibrary module = platform::DynamicLibrary::LoadByName(kModuleName);
    ASSERT_TRUE(module.IsLoaded());
    // Find cannot check the type: Answer has to match the signature of the module's function, or
    // the call below is undefined.
    const auto answer = module.Find<Answer>("TestModule_Answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module.Find<Answer>("No_Such_Entry"), nullptr);
    EXPECT_EQ(module.Find<Answer>(nullptr), nullptr);
}

TEST(DynamicLibrary, MissingLibraryIsNotLoadedAndHasNoEntryPoints) {
    SystemDirectoryOverride system(kLibraryDir);
    // The folder is the right one and only the file is missing, so the failure is not due to the
    // search path.
    const platform::DynamicLibrary missing =
        platform::DynamicLibrary::LoadByName("no-such-library.dll");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Find<Answer>("TestModule_Answer"), nullptr);
}

// The folder given is searched after the loader and before the system
// directory, and only when it is an absolute path.
TEST(DynamicLibrary, LoadsByBareNameFromTheFolderGivenBeforeTheSystemDirectory) {
    // This folder does not exist, so a successful load can only come from the folder argument.
    SystemDirectoryOverride system("/nonexistent/veska-system");
    // The temporary is destroyed at the end of the statement and unloads the library, so the next
    // line starts without it.
    EXPECT_TRUE(platform::DynamicLibrary::LoadByName(kModuleName, kLibraryDir).IsLoaded());
    EXPECT_FALSE(platform::DynamicLibrary::LoadByName(kModuleName).IsLoaded());
    test_support::ScopedWorkingDirectory here(kLibraryDir);
    EXPECT_FALSE(platform::DynamicLibrary::LoadByName(kModuleName, ".").IsLoaded());
    EXPECT_FALSE(IsResident(kModuleFile));
}

TEST(DynamicLibrary, ModuleSubfolderIsBesideTheModule) {
    const platform::DynamicLibrary module = platform::DynamicLibrary::LoadFile(kModuleFile);
    ASSERT_TRUE(module.IsLoaded());
    const auto answer = module.Find<Answer>("TestModule_Answer");
    ASSERT_NE(answer, nullptr);
    // An address inside the module is enough to identify its file; the entry point serves as one.
    const void* address = reinterpret_cast<const void*>(answer);
    const std::filesystem::path subfolder = platform::ModuleSubfolder(address, "veska");
    EXPECT_EQ(subfolder.filename(), "veska");
    // Only the parent is compared on disk, since the subfolder itself need not exist. The
    // comparison is by file identity, so another spelling or a link to the same folder passes.
    EXPECT_TRUE(std::filesystem::equivalent(subfolder.parent_path(), kLibraryDir)) << subfolder;
    EXPECT_EQ(platform::ModuleSubfolder(nullptr, "veska"), "");
}

// Two entry points, the second named by a test case.
struct AnswerTable {
    Answer first = nullptr;
    Answer second = nullptr;
};

// The suffix is added to each name before the lookup: "TestModule_Answer" with "1" finds the entry
// that answers 43, while with "2" there is no such entry. In the third case the first name is
// found and the second is not, and both pointers must still end up null.
TEST(BindEntryPoints, FillsTheWholeTableOrNothing) {
    const platform::DynamicLibrary library = platform::DynamicLibrary::LoadFile(kModuleFile);
    ASSERT_TRUE(library.IsLoaded());
    struct Case {
        const char* suffix;
        const char* secondName;
        bool bound;
        int answer;  // of both entry points, when bound
    };
    const Case cases[] = {
        {"", "TestModule_Answer", true, 42},
        {"1", "TestModule_Answer", true, 43},
        {"", "TestModule_Missing", false, 0},
        {"2", "TestModule_Answer", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.secondName) + c.suffix);
        // The table starts with callable placeholders, so null pointers afterwards prove that a
        // failed bind cleared it rather than left it untouched.
        AnswerTable table{[] { return -1; }, [] { return -1; }};
        using platform::EntryPoint;
        EXPECT_EQ(platform::BindEntryPoints(library, c.suffix, &table,
                                            EntryPoint{"TestModule_Answer", &AnswerTable::first},
                                            EntryPoint{c.secondName, &AnswerTable::second}),
                  c.bound);
        if (c.bound) {
            EXPECT_EQ(table.first(), c.answer);
            EXPECT_EQ(table.second(), c.answer);
        } else {
            EXPECT_EQ(table.first, nullptr);
            EXPECT_EQ(table.second, nullptr);
        }
    }
}

TEST(DynamicLibrary, UnloadsWhenTheLastOwnerGoes) {
    const std::string& path = kModuleFile;
    // Holds only if no earlier test in this process left the library mapped; otherwise the last
    // check would prove nothing.
    ASSERT_FALSE(IsResident(path));
    {
        platform::DynamicLibrary first = platform::DynamicLibrary::LoadFile(path);
        ASSERT_TRUE(first.IsLoaded());
        // Moving hands over the single reference instead of adding one, so in the end only third
        // has anything to release.
        platform::DynamicLibrary second = std::move(first);
        EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from state
        EXPECT_TRUE(second.IsLoaded());
        platform::DynamicLibrary third;
        third = std::move(second);
        // Checked while third still lives: neither move may unload the library on the way.
        EXPECT_TRUE(IsResident(path));
    }
    EXPECT_FALSE(IsResident(path));
}

TEST(ModuleFolder, IsTheFolderOfTheFileHoldingTheAddress) {
    SystemDirectoryOverride system(kLibraryDir);
    const platform::DynamicLibrary module = platform::DynamicLibrary::LoadByName(kModuleName);
    ASSERT_TRUE(module.IsLoaded());
    const auto entry = reinterpret_cast<const void*>(module.Find<Answer>("TestModule_Answer"));
    EXPECT_TRUE(std::filesystem::equivalent(platform::ModuleFolder(entry), kLibraryDir));
    EXPECT_TRUE(std::filesystem::equivalent(platform::ModuleFilePath(entry), kModuleFile));

    // The test program itself is a module too.
    static const int kInThisProgram = 0;
    EXPECT_TRUE(
        std::filesystem::equivalent(platform::ModuleFolder(&kInThisProgram),
                                    std::filesystem::read_symlink("/proc/self/exe").parent_path()));
}

TEST(KeepModuleLoaded, KeepsTheModuleAfterItsLastUnload) {
    // A separate file, because it stays mapped until the program ends; keeping kModuleFile would
    // break the tests that expect it to be gone.
    const std::string path = kLibraryDir + "/libplatform_test_kept_module.so";
    {
        const platform::DynamicLibrary library = platform::DynamicLibrary::LoadFile(path);
        ASSERT_TRUE(library.IsLoaded());
        const auto entry = reinterpret_cast<const void*>(library.Find<Answer>("TestModule_Answer"));
        // Has to be called while the library is still loaded, since the module is found from an
        // address inside it.
        EXPECT_TRUE(platform::KeepModuleLoaded(entry));
    }
    EXPECT_TRUE(IsResident(path));
}

TEST(KeepModuleLoaded, IsFalseForAnAddressInNoModule) {
    // A stack address is valid but belongs to no loaded file, which is a different case from null.
    int onTheStack = 0;
    EXPECT_FALSE(platform::KeepModuleLoaded(nullptr));
    EXPECT_FALSE(platform::KeepModuleLoaded(&onTheStack));
}

TEST(ModuleFolder, IsEmptyForAnAddressInNoModule) {
    int onTheStack = 0;
    // Failure is reported as an empty path, so a caller must test for it before appending a file
    // name.
    EXPECT_EQ(platform::ModuleFolder(nullptr), "");
    EXPECT_EQ(platform::ModuleFolder(&onTheStack), "");
    EXPECT_EQ(platform::ModuleFilePath(&onTheStack), "");
}

}  // namespace
