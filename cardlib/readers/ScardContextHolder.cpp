#include "readers/ScardContextHolder.h"

#include <cstring>

#include "common/ErrorCodes.h"

namespace vk {

int ScardContextHolder::Acquire() {
    if (context_ == 0) {
        SCARDCONTEXT context = 0;
        if (pcsc_.EstablishContext(&context) != SCARD_S_SUCCESS) return err::kPcscInit;
        context_ = context;
    }
    ++referenceCount_;
    return err::kOk;
}

int ScardContextHolder::Release() {
    if (referenceCount_ == 0) return err::kOk;
    if (--referenceCount_ == 0) {
        if (pcsc_.ReleaseContext(context_) != SCARD_S_SUCCESS) return err::kPcscRelease;
        context_ = 0;
    }
    return err::kOk;
}

int ScardContextHolder::ListReaders(char* readers) {
    if (readers == nullptr) return err::kReaderBadArgument;
    if (int rc = Acquire(); rc != err::kOk) return rc;
    char groups[kReaderListCapacity] = {};
    DWORD groupsLength = sizeof groups;
    pcsc_.ListReaderGroups(context_, groups, &groupsLength);  // an empty filter is fine
    DWORD readersLength = kReaderListCapacity;
    const LONG rc = pcsc_.ListReaders(context_, groups, readers, &readersLength);
    Release();
    if (rc != SCARD_S_SUCCESS) {
        std::memset(readers, 0, 2);
        return err::kPcscInit;
    }
    return err::kOk;
}

int ScardContextHolder::LocateCards(SCARD_READERSTATE* states, DWORD count) {
    Acquire();
    const LONG rc = pcsc_.LocateCards(context_, states, count);
    Release();
    return rc == SCARD_S_SUCCESS ? err::kOk : err::kReaderList;
}

}  // namespace vk
