// SPDX-License-Identifier: Apache-2.0
// The secure module's inputs with a card open: PEM certificates,
// signatures and server data, texts of "||"-separated segments to sign, DER
// certificates for the holder fields and the public key, and output
// capacities, all from the input. The card is an emulated card behind
// the simulated reader driver in process, reached through the direct card
// client builds only (a system directory of their own, so no PC/SC build is
// tried).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "MirexSecure.h"
#include "platform/DerHeader.h"

namespace {

constexpr char kPin[] = "12345678";

void CloseCard() { CloseCpuCard(); }

// Output buffers with a capacity from the input; a result written beyond it
// or without its terminator is a fault.
struct Output {
    explicit Output(FuzzedDataProvider& input)
        : size(input.ConsumeIntegralInRange<unsigned>(1, 2048)), text(size + 16, fuzz::kFiller) {}
    void Check() const {
        if (std::memchr(text.data(), '\0', size) == nullptr && text[0] != fuzz::kFiller)
            __builtin_trap();
        fuzz::CheckUntouched(text, size);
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

// The certificate in a block of exactly its size.
void ReadHolderFields(FuzzedDataProvider& input) {
    Output text(input);
    const fuzz::Bytes cert = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto block = fuzz::ExactBlock(cert);
    GetCardUserInfo(block.get(), static_cast<int>(cert.size()), text.text.data(), text.size);
    text.Check();
}

// The call takes no length: a certificate whose header announces an element
// within the input goes in a block of exactly that element, so any read past
// it is seen; any other input is padded by the most the call may read (the
// call cannot tell a cut certificate from a whole one).
constexpr std::size_t kUnlengthedReadLimit = 4096 + 8;

void ReadPublicKey(FuzzedDataProvider& input) {
    const unsigned capacity = input.ConsumeIntegralInRange<unsigned>(0, 256);
    const fuzz::Bytes cert = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::size_t element = platform::DerElementSize(cert.data(), cert.size());
    const fuzz::Bytes given =
        element != 0 ? fuzz::Bytes(cert.begin(), cert.begin() + static_cast<long>(element))
                     : fuzz::Padded(cert.data(), cert.size(), kUnlengthedReadLimit);
    const auto block = fuzz::ExactBlock(given);
    fuzz::Bytes key(capacity + 16, fuzz::kFiller);
    unsigned keyLength = capacity;
    if (GetCertPubKey(block.get(), key.data(), &keyLength) == 0 &&
        (keyLength != 128 || keyLength > capacity)) {
        __builtin_trap();
    }
    fuzz::CheckUntouched(key, capacity);
}

// The card's certificate into a capacity from the input.
void ReadSigningCertificate(FuzzedDataProvider& input) {
    const unsigned capacity = input.ConsumeIntegralInRange<unsigned>(0, 4096);
    fuzz::Bytes cert(capacity + 16, fuzz::kFiller);
    unsigned length = capacity;
    if (GetUserSignCert(cert.data(), &length) == 0 && length > capacity) __builtin_trap();
    fuzz::CheckUntouched(cert, capacity);
}

constexpr fuzz::Step kSteps[] = {
    Sign, Verify, FirstStep, ThirdStep, ReadHolderFields, ReadPublicKey, ReadSigningCertificate};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto* folder = fuzz::MakeScratchFolder("veska-fuzz-mirex-");
    if (folder == nullptr) __builtin_trap();
    fuzz::UseSystemDirectory(*folder, "card300.ini");
    std::atexit(CloseCard);  // before the folder goes
    if (InitCpuCard() != 0 || VerifyPwd(kPin) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    fuzz::RunOneOf(input, kSteps);
    char message[512];
    GetErrMsg(message);
    return 0;
}
