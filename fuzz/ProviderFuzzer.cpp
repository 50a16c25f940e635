// SPDX-License-Identifier: Apache-2.0
// The provider's outside input with a card open: the certificate files it
// reads (root, verification, server and envelope certificates, written from
// the input into the run's own system directory, where the provider looks
// them up by their configured names) and the PEM texts its exports take from
// a server; beside them the card access library's server check and client
// answer on bytes of the input, each in a heap block of exactly its size.
// The card is an emulated card behind the simulated reader driver, in
// process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "TKV.h"
#include "vkVeskaApp.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPin[] = "12345678";
// Room for files a little longer than the provider's 2000-byte buffer.
constexpr std::size_t kFileMax = 2100;
constexpr std::size_t kPemMax = 1024;

const fs::path* gFolder = nullptr;

// Writes the file the provider reads under that name.
void PutFile(const char* name, const fuzz::Bytes& bytes) {
    fuzz::WriteFile(*gFolder / name, bytes);
}

// The error text must be terminated within its room.
void CheckErrText(const char* errText) {
    if (std::memchr(errText, '\0', TKV_ERR_TEXT_MAX) == nullptr) __builtin_trap();
}

// A text output with a capacity from the input: a success must leave a
// length within it (and, for a text that is terminated, its terminator
// there too) and nothing written beyond it.
struct TextOutput {
    explicit TextOutput(FuzzedDataProvider& input)
        : capacity(input.ConsumeIntegralInRange<unsigned>(1, 4096)),
          text(capacity + 16, fuzz::kFiller) {}
    void Check(int rc, unsigned length, bool terminated) const {
        fuzz::CheckUntouched(text, capacity);
        if (rc != 0) return;
        if (length > capacity || (terminated && (length == capacity || text[length] != '\0'))) {
            __builtin_trap();
        }
    }
    unsigned capacity;
    std::string text;
};

void Seal(FuzzedDataProvider& input) {
    TextOutput envelope(input);
    const std::string data = fuzz::TakeText(input, 256);
    PutFile("env.cer", input.ConsumeRemainingBytes<std::uint8_t>());
    unsigned length = envelope.capacity;
    char errText[TKV_ERR_TEXT_MAX] = {};
    const int rc = TKVSealEnvelope(data.c_str(), envelope.text.data(), &length, errText);
    envelope.Check(rc, length, true);
    CheckErrText(errText);
}

void VerifySignature(FuzzedDataProvider& input) {
    PutFile("root.cer", fuzz::TakePart(input, kFileMax));
    const std::string signature = fuzz::TakeText(input, kPemMax);
    const std::string data = fuzz::TakeText(input, 256);
    PutFile("server1s.cer", input.ConsumeRemainingBytes<std::uint8_t>());
    char errText[TKV_ERR_TEXT_MAX] = {};
    TKVVerifySignData(data.c_str(), signature.c_str(), errText);
    CheckErrText(errText);
}

// The server certificate under the configured name, or under an absolute
// name the caller gives.
void VerifyServer(FuzzedDataProvider& input) {
    PutFile("root.cer", fuzz::TakePart(input, kFileMax));
    const std::string signedData = fuzz::TakeText(input, kPemMax);
    const std::string signature = fuzz::TakeText(input, kPemMax);
    const bool named = input.ConsumeBool();
    const fs::path server = *gFolder / (named ? "given.cer" : "server1s.cer");
    fuzz::WriteFile(server, input.ConsumeRemainingBytes<std::uint8_t>());
    char errText[TKV_ERR_TEXT_MAX] = {};
    TKVClientVerify(signedData.c_str(), signature.c_str(), named ? server.c_str() : nullptr,
                    errText);
    CheckErrText(errText);
}

void AnswerServer(FuzzedDataProvider& input) {
    TextOutput signature(input);
    const std::string serverRandom = input.ConsumeRemainingBytesAsString();
    if (std::strlen(serverRandom.c_str()) != serverRandom.size()) return;
    unsigned length = signature.capacity;
    char clientRandom[21] = {};
    char errText[TKV_ERR_TEXT_MAX] = {};
    const int rc = TKVCLientSignData(serverRandom.c_str(), signature.text.data(), &length,
                                     clientRandom, errText);
    signature.Check(rc, length, false);  // a signature text has no terminator
    if (std::memchr(clientRandom, '\0', sizeof clientRandom) == nullptr) __builtin_trap();
    CheckErrText(errText);
}

int Length(const fuzz::Bytes& bytes) { return static_cast<int>(bytes.size()); }

void CheckServerDirectly(FuzzedDataProvider& input) {
    const bool atTime = input.ConsumeBool();
    const std::string when = atTime ? input.ConsumeBytesAsString(14) : std::string();
    const fuzz::Bytes root = fuzz::TakePart(input, 4096);
    const fuzz::Bytes data = fuzz::TakePart(input, 256);
    const fuzz::Bytes signature = fuzz::TakePart(input, 256);
    const fuzz::Bytes server = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto rootBlock = fuzz::ExactBlock(root);
    const auto serverBlock = fuzz::ExactBlock(server);
    const auto dataBlock = fuzz::ExactBlock(data);
    const auto signatureBlock = fuzz::ExactBlock(signature);
    vkVerifyServer(rootBlock.get(), Length(root), serverBlock.get(), Length(server),
                   atTime ? when.c_str() : nullptr, dataBlock.get(), Length(data),
                   signatureBlock.get(), Length(signature));
}

// Capacities from the input; a success must leave lengths within them.
void AnswerDirectly(FuzzedDataProvider& input) {
    const int randomCapacity = input.ConsumeIntegralInRange(0, 64);
    const unsigned signatureCapacity = input.ConsumeIntegralInRange<unsigned>(0, 512);
    const int idCapacity = input.ConsumeIntegralInRange(0, 512);
    const fuzz::Bytes data = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto dataBlock = fuzz::ExactBlock(data);
    fuzz::Bytes random(static_cast<std::size_t>(randomCapacity) + 1);
    fuzz::Bytes signature(signatureCapacity + 1);
    std::string id(static_cast<std::size_t>(idCapacity) + 1, '\0');
    int randomLength = randomCapacity;
    unsigned signatureLength = signatureCapacity;
    int idLength = idCapacity;
    const int rc = vkVerifyClient(dataBlock.get(), Length(data), random.data(), &randomLength,
                                  signature.data(), &signatureLength, id.data(), &idLength, kPin,
                                  static_cast<int>(std::strlen(kPin)));
    if (rc == 0 && (randomLength < 0 || randomLength > randomCapacity ||
                    signatureLength > signatureCapacity || idLength < 0 || idLength > idCapacity)) {
        __builtin_trap();
    }
}

void CloseCard() {
    char errText[TKV_ERR_TEXT_MAX] = {};
    TKVCloseCard(errText);
}

constexpr fuzz::Step kSteps[] = {Seal,         VerifySignature,     VerifyServer,
                                 AnswerServer, CheckServerDirectly, AnswerDirectly};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFolder = fuzz::MakeScratchFolder("veska-fuzz-provider-");
    if (gFolder == nullptr) __builtin_trap();
    fuzz::UseSystemDirectory(*gFolder, "card300.ini");
    // No resource manager: the card is the simulated driver's.
    setenv("PCSCLITE_CSOCK_NAME", (*gFolder / "no-pcscd").c_str(), 1);
    char errText[TKV_ERR_TEXT_MAX] = {};
    if (TKVInitCard(errText) != 0 || TKVVerifyPassword(kPin, errText) != 0) __builtin_trap();
    std::atexit(CloseCard);  // before the folder goes
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    fuzz::RunOneOf(input, kSteps);
    return 0;
}
