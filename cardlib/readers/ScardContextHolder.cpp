// SPDX-License-Identifier: Apache-2.0
#include "readers/ScardContextHolder.h"

#include <cstring>

#include "common/ErrorCodes.h"

namespace vk {

// Wider than the test in NoteResult: an unavailable reader ends its connection but leaves the
// context usable.
bool IsGoneResult(LONG rc) {
    return rc == SCARD_E_INVALID_HANDLE || rc == SCARD_E_NO_SERVICE ||
           rc == SCARD_E_READER_UNAVAILABLE;
}

int ScardContextHolder::Acquire() {
    // The count is kept when a dead context is replaced, so earlier holders still owe their
    // Release.
    if (context_ != 0 && serviceLost_) {
        pcsc_.ReleaseContext(context_);  // it died with its resource manager
        context_ = 0;
    }
    if (context_ == 0) {
        SCARDCONTEXT context = 0;
        if (pcsc_.EstablishContext(&context) != SCARD_S_SUCCESS) return err::kPcscInit;
        context_ = context;
        serviceLost_ = false;
    }
    ++referenceCount_;
    return err::kOk;
}

int ScardContextHolder::Release() {
    if (referenceCount_ == 0) return err::kOk;
    if (--referenceCount_ == 0) {
        const LONG rc = pcsc_.ReleaseContext(context_);
        NoteResult(rc);
        // If the release fails while the service is still there, the context is kept and the next
        // Acquire reuses it.
        if (rc == SCARD_S_SUCCESS || serviceLost_) {
            context_ = 0;
            serviceLost_ = false;
        }
        if (rc != SCARD_S_SUCCESS) return err::kPcscRelease;
    }
    return err::kOk;
}

void ScardContextHolder::NoteResult(LONG rc) {
    if (rc == SCARD_E_INVALID_HANDLE || rc == SCARD_E_NO_SERVICE) serviceLost_ = true;
}

int ScardContextHolder::ListReaders(char* readers) {
    if (readers == nullptr) return err::kReaderBadArgument;
    if (int rc = Acquire(); rc != err::kOk) return rc;
    char groups[kReaderListCapacity] = {};
    DWORD groupsLength = sizeof groups;
    pcsc_.ListReaderGroups(context_, groups, &groupsLength);  // an empty filter is fine
    DWORD readersLength = kReaderListCapacity;
    const LONG rc = pcsc_.ListReaders(context_, groups, readers, &readersLength);
    NoteResult(rc);
    Release();
    if (rc != SCARD_S_SUCCESS) {
        std::memset(readers, 0, 2);
        return err::kPcscInit;
    }
    // A list that fills the buffer without its closing empty text would be
    // read on past the buffer; a well-formed list has NULs there already.
    std::memset(readers + kReaderListCapacity - 2, 0, 2);
    return err::kOk;
}

int ScardContextHolder::LocateCards(SCARD_READERSTATE* states, DWORD count) {
    Acquire();
    const LONG rc = pcsc_.LocateCards(context_, states, count);
    NoteResult(rc);
    Release();
    return rc == SCARD_S_SUCCESS ? err::kOk : err::kReaderList;
}

}  // namespace vk
