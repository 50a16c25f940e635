// SPDX-License-Identifier: Apache-2.0
#include "readers/ReaderEnumerator.h"

#include <cstring>
#include <vector>

#include "card/AtrInfo.h"
#include "common/ErrorCodes.h"
#include "platform/ExportGuard.h"
#include "platform/MultiString.h"
#include "readers/Reader.h"
#include "readers/ReaderTypes.h"

namespace vk {

int ReaderEnumerator::Pick(int readerType, int index, char* name) {
    if (index == 0) index = 1;
    char readers[ScardContextHolder::kReaderListCapacity + 1] = {};
    if (int rc = context_.ListReaders(readers); rc != err::kOk) return rc;
    return platform::AllocationFailureAs(
        err::kReaderList, [&] { return PickFromList(readerType, index, readers, name); });
}

// The names and states point into readers, so that buffer must outlive this call's work.
int ReaderEnumerator::PickFromList(int readerType, int index, const char* readers, char* name) {
    const std::vector<const char*> names = platform::SplitMultiString(readers);
    if (names.empty()) return err::kReaderList;

    std::vector<SCARD_READERSTATE> states(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        states[i].szReader = names[i];
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    if (int rc = context_.LocateCards(states.data(), static_cast<DWORD>(states.size()));
        rc != err::kOk) {
        return rc;
    }
    // An empty name together with kOk means that no reader matched.
    name[0] = '\0';
    int passed = 0;
    for (const SCARD_READERSTATE& state : states) {
        // A name the reader objects cannot hold cannot be opened: skip it.
        if (std::strlen(state.szReader) >= Reader::kNameCapacity) continue;
        if (Filter(readerType, state) == 0) continue;
        // Counts only readers that passed. If the first of three is empty, index 2 selects the
        // third.
        if (++passed == index) {
            std::strcpy(name, state.szReader);
            break;
        }
    }
    return err::kOk;
}

int ReaderEnumerator::Filter(int /*readerType*/, const SCARD_READERSTATE& state) const {
    return (state.dwEventState & SCARD_STATE_PRESENT) != 0 ? 1 : 0;
}

int QFobEnumerator::Filter(int readerType, const SCARD_READERSTATE& state) const {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    if (type == nullptr || type->naming != ReaderNaming::kMarkedToken) return 0;
    if (std::strncmp(state.szReader, type->namePrefix, std::strlen(type->namePrefix)) != 0) {
        return 0;
    }
    AtrInfo atr;
    // A length beyond the array is replaced by 0, so Parse is not told to read past rgbAtr.
    const unsigned atrLength = state.cbAtr <= sizeof state.rgbAtr ? state.cbAtr : 0;
    if (atr.Parse(state.rgbAtr, atrLength) != err::kOk) return 0;
    const bool marked = atr.HasQFobMark() == 1;
    // The mark separates token types whose names look alike: a marked token fails for kWithoutMark
    // and passes for kWithMark.
    if (type->tokenMark == TokenMark::kWithoutMark) return marked ? 0 : 1;
    if (type->tokenMark == TokenMark::kWithMark) return marked ? 1 : 0;
    return 0;
}

}  // namespace vk
