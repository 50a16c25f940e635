// The secure module's text inputs with a card open: PEM certificates,
// signatures and server data, texts of "||"-separated segments to sign, and
// output capacities, all from the input. The card is an emulated card behind
// the simulated reader driver in process, reached through the direct card
// client builds only (a system directory of their own, so no PC/SC build is
// tried).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "MirexSecure.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPin[] = "12345678";

// A folder the run makes for itself (mkdtemp: never one that was there
// before, nor a link to elsewhere).
fs::path& ScratchFolder() {
    static fs::path folder;
    return folder;
}

bool MakeScratchFolder() {
    std::string pattern = fs::temp_directory_path() / "veska-fuzz-mirex-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    ScratchFolder() = pattern;
    return true;
}

void RemoveScratchFolder() {
    CloseCpuCard();
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}

// The system directory, in the scratch folder: the direct client builds,
// the drivers and the server and root certificates.
void MakeSystemDirectory() {
    const fs::path folder = ScratchFolder();
    const fs::path built = VESKA_FUZZ_SYSTEM_DIR;
    for (const char* library : {"libcpucard_client.so", "libcpucard_client1.so", "libcpucard.so",
                                "libusbcrw.so", "libVeskaReader.so"}) {
        fs::create_symlink(built / library, folder / library);
    }
    const fs::path fixtures = VESKA_FUZZ_FIXTURES;
    for (const char* file : {"server1s.cer", "root.der"}) {
        fs::create_symlink(fixtures / file, folder / file);
    }
    std::ofstream(folder / "drivers.ini")
        << "[cpucard]\nCOM1 = " << (fixtures / "card300.ini").string() << "\nCOM2 = empty\n";
    setenv("VESKA_SYSTEM_DIR", folder.c_str(), 1);
    setenv("VESKA_SIMDRIVER_CONF", (folder / "drivers.ini").c_str(), 1);
    setenv("VKVESKA_CONFIG", (fixtures / "vkveska.conf").c_str(), 1);
    setenv("VESKA_CLIENT_ROOT", (fixtures / "root.der").c_str(), 1);
}

// Output buffers with a capacity from the input; a result written beyond it
// or without its terminator is a fault.
struct Output {
    explicit Output(FuzzedDataProvider& input)
        : size(input.ConsumeIntegralInRange<unsigned>(1, 2048)), text(size + 16, '\x55') {}
    void Check() const {
        if (std::memchr(text.data(), '\0', size) == nullptr && text[0] != '\x55') __builtin_trap();
        for (std::size_t i = size; i < text.size(); ++i) {
            if (text[i] != '\x55') __builtin_trap();
        }
    }
    unsigned size;
    std::string text;
};

void Sign(FuzzedDataProvider& input) {
    Output signature(input);
    Output id(input);
    const std::string text = fuzz::TakeText(input, 1024);
    SignData(text.c_str(), signature.text.data(), signature.size, id.text.data(), id.size);
    signature.Check();
    id.Check();
}

void Verify(FuzzedDataProvider& input) {
    const std::string text = fuzz::TakeText(input, 256);
    const std::string signature = fuzz::TakeText(input, 512);
    const std::string extra = fuzz::TakeText(input, 16);
    const std::string certificate = input.ConsumeRemainingBytesAsString();
    VerifyData(text.c_str(), signature.c_str(), certificate.c_str(), extra.c_str());
}

void FirstStep(FuzzedDataProvider& input) {
    Output signature(input);
    Output random(input);
    Output id(input);
    const std::string serverData = input.ConsumeRemainingBytesAsString();
    IdentifyFirstStep(serverData.c_str(), signature.text.data(), signature.size, random.text.data(),
                      random.size, id.text.data(), id.size);
    signature.Check();
    random.Check();
    id.Check();
}

void ThirdStep(FuzzedDataProvider& input) {
    const std::string random = fuzz::TakeText(input, 512);
    const std::string signature = input.ConsumeRemainingBytesAsString();
    IdentifyThirdStep(random.c_str(), signature.c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!MakeScratchFolder()) __builtin_trap();
    std::atexit(RemoveScratchFolder);
    MakeSystemDirectory();
    if (InitCpuCard() != 0 || VerifyPwd(kPin) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            Sign(input);
            break;
        case 1:
            Verify(input);
            break;
        case 2:
            FirstStep(input);
            break;
        default:
            ThirdStep(input);
            break;
    }
    char message[512];
    GetErrMsg(message);
    return 0;
}
