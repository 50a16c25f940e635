// SPDX-License-Identifier: Apache-2.0
// Hostile readers: the reader list a resource manager returns (a multi-string
// and the states of the cards located in it, ATRs and their lengths), and
// every answer of a reader driver library (open and reset results, the ATR,
// each command's data and status word, reader states), all from the input.
// The driver library is a stand-in whose functions ask this program
// (fuzz/HostileDriver.h), put under the three driver names into a system
// directory of the run's own. A reader of a type and index from the input
// is asked for its state, or opened through the card connections (the
// built-in PIN check optional) and put through up to eight card operations.
#include <cstdint>
#include <cstring>

#include "CardOperations.h"
#include "FuzzSupport.h"
#include "HostileDriver.h"
#include "HostilePcsc.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"

namespace {

constexpr int kReaderTypes[] = {VK_READER_SERIAL,       VK_READER_SERIAL_VESKA, VK_READER_PCSC,
                                VK_READER_USB,          VK_READER_HBX,          VK_READER_WQL,
                                VK_READER_RB20,         VK_READER_KM410,        VK_READER_KM410W,
                                700 /* no such type */, VK_READER_NETKEY,       VK_READER_VIRTCARD,
                                VK_READER_TOKEN,        VK_READER_TOKEN_MARKED};
constexpr int kDriverResults[] = {0x9000, 0x6200, 0x6700, 0x6F00, 0x6A82, 0};

class InputDriver final : public fuzz::DriverAnswers {
  public:
    void Use(FuzzedDataProvider* input) { input_ = input; }

    int Open(const char* readerName) override {
        if (readerName == nullptr) __builtin_trap();
        return input_->ConsumeIntegralInRange(0, 3);
    }
    int Close(int) override { return input_->ConsumeIntegralInRange(0, 15) == 0 ? -1 : 0; }
    int ResetReader(int) override { return Result(); }
    // An ATR of the input within the room given.
    int ResetCard(int, unsigned char* atrLength, unsigned char* atr) override {
        if (atrLength == nullptr || atr == nullptr || *atrLength == 0) __builtin_trap();
        const int result = Result();
        const fuzz::Bytes answer = fuzz::TakePart(*input_, *atrLength);
        if (!answer.empty()) std::memcpy(atr, answer.data(), answer.size());
        *atrLength = static_cast<unsigned char>(answer.size());
        return result;
    }
    // Data of the input within the room given, and a status word.
    int Transmit(int, int apduLength, const unsigned char* apdu, unsigned char* responseLength,
                 unsigned char* response) override {
        if (apdu == nullptr || apduLength <= 0 || apduLength > 261 || responseLength == nullptr ||
            response == nullptr) {
            __builtin_trap();
        }
        const fuzz::Bytes answer = fuzz::TakePart(*input_, *responseLength);
        if (!answer.empty()) std::memcpy(response, answer.data(), answer.size());
        *responseLength = static_cast<unsigned char>(answer.size());
        return input_->ConsumeBool() ? Result() : input_->ConsumeIntegral<std::uint16_t>();
    }
    int ReaderStatus(const char* readerName, int* status) override {
        if (readerName == nullptr || status == nullptr) __builtin_trap();
        *status = input_->ConsumeIntegral<std::uint8_t>();
        return input_->ConsumeIntegralInRange(0, 15) == 0 ? 1 : 0;
    }

  private:
    int Result() { return input_->PickValueInArray(kDriverResults); }

    FuzzedDataProvider* input_ = nullptr;
};

InputDriver gDriver;

void OpenAndUse(FuzzedDataProvider& input, vk::CardConnectionManager& cards, int readerType,
                int readerIndex) {
    std::int32_t handle = 0;
    const auto check = input.ConsumeBool() ? vk::CardConnectionManager::Check::kBuiltInPin
                                           : vk::CardConnectionManager::Check::kNone;
    if (cards.Open(readerType, readerIndex, &handle, check) != 0) return;
    if (handle == 0 || cards.FindCard(handle) == nullptr) __builtin_trap();
    for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
        if (!fuzz::RunOperation(input, cards, &handle)) break;
    }
    if (handle != 0) cards.Close(&handle);
}

}  // namespace

extern "C" fuzz::DriverAnswers* VeskaFuzzDriverAnswers() { return &gDriver; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    const auto* folder = fuzz::MakeScratchFolder("veska-fuzz-readers-");
    if (folder == nullptr) __builtin_trap();
    for (const char* name : {"libcpucard.so", "libusbcrw.so", "libVeskaReader.so"}) {
        std::filesystem::create_symlink(VESKA_FUZZ_HOSTILE_DRIVER, *folder / name);
    }
    setenv("VESKA_SYSTEM_DIR", folder->c_str(), 1);
    return 0;
}

namespace {

// The objects of one input, gone before the driver loses the input.
void Run(FuzzedDataProvider& input) {
    fuzz::HostilePcsc pcsc(input, fuzz::ReaderLists::kFromInput);
    vk::ScardContextHolder readerContext(pcsc);
    vk::ScardContextHolder enumerationContext(pcsc);
    vk::ReaderList openReaders;
    vk::ReaderManager readers(readerContext, openReaders, enumerationContext);
    vk::CardConnectionManager cards(readers);

    const int readerType = input.PickValueInArray(kReaderTypes);
    const int readerIndex = input.ConsumeIntegralInRange(0, 4);
    if (input.ConsumeBool()) {
        int state = 0;
        readers.GetReaderState(readerType, readerIndex, &state);
    } else {
        OpenAndUse(input, cards, readerType, readerIndex);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    gDriver.Use(&input);
    Run(input);
    gDriver.Use(nullptr);
    return 0;
}
