// SPDX-License-Identifier: Apache-2.0
// A hostile card: every answer the card layer gets (the ATR, each command's
// data and status word, GET RESPONSE chains, transport failures) comes from
// the input. The card is opened through the reader manager, the card layer's
// transport, over a resource manager played in process (no daemon), and then
// put through the card operations in an order the input chooses.
#include <cstdint>

#include "CardOperations.h"
#include "FuzzSupport.h"
#include "HostilePcsc.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Runs once before the first input, so the environment is in place before any library reads
    // it.
    fuzz::UseBuildTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    fuzz::HostilePcsc pcsc(input);
    vk::ScardContextHolder readerContext(pcsc);
    vk::ScardContextHolder enumerationContext(pcsc);
    vk::ReaderList openReaders;
    vk::ReaderManager readers(readerContext, openReaders, enumerationContext);
    vk::CardConnectionManager cards(readers);

    std::int32_t handle = 0;
    const auto check = input.ConsumeBool() ? vk::CardConnectionManager::Check::kBuiltInPin
                                           : vk::CardConnectionManager::Check::kNone;
    if (cards.Open(VK_READER_PCSC, 1, &handle, check) != 0) return 0;
    if (handle == 0 || cards.FindCard(handle) == nullptr) __builtin_trap();
    for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
        if (!fuzz::RunOperation(input, cards, &handle)) break;
    }
    if (handle != 0) cards.Close(&handle);
    return 0;
}
