// SPDX-License-Identifier: Apache-2.0
// A shared, reference-counted PC/SC context with reader listing and card
// location.
#pragma once

#include <cstddef>

#include "platform/Pcsc.h"

namespace vk {

class ScardContextHolder {
  public:
    static constexpr std::size_t kReaderListCapacity = 1024;

    explicit ScardContextHolder(platform::PcscApi& pcsc) : pcsc_(pcsc) {}
    ScardContextHolder(const ScardContextHolder&) = delete;
    ScardContextHolder& operator=(const ScardContextHolder&) = delete;

    // Establishes the context for the first holder, or again when the
    // resource manager it belonged to has gone (see NoteResult).
    int Acquire();
    // The last holder releases the context. A context whose resource manager
    // has gone is forgotten even though its release fails.
    int Release();
    // Takes note of a result of a call made with the context: once the
    // resource manager has gone (stopped, restarted), the context is dead and
    // the next Acquire establishes a new one.
    void NoteResult(LONG rc);
    // readers: at least kReaderListCapacity bytes; gets a multi-string that
    // ends within them.
    int ListReaders(char* readers);
    int LocateCards(SCARD_READERSTATE* states, DWORD count);

    SCARDCONTEXT Context() const { return context_; }
    unsigned ReferenceCount() const { return referenceCount_; }
    platform::PcscApi& Pcsc() const { return pcsc_; }

  private:
    platform::PcscApi& pcsc_;
    SCARDCONTEXT context_ = 0;
    unsigned referenceCount_ = 0;
    bool serviceLost_ = false;
};

// Results by which the resource manager says that a handle, the service
// itself or the reader has gone: whatever was connected is gone with it.
bool IsGoneResult(LONG rc);

}  // namespace vk
