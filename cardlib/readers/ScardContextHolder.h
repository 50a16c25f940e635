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

    int Acquire();
    int Release();
    // readers: at least kReaderListCapacity bytes; gets a multi-string.
    int ListReaders(char* readers);
    int LocateCards(SCARD_READERSTATE* states, DWORD count);

    SCARDCONTEXT Context() const { return context_; }
    unsigned ReferenceCount() const { return referenceCount_; }
    platform::PcscApi& Pcsc() const { return pcsc_; }

  private:
    platform::PcscApi& pcsc_;
    SCARDCONTEXT context_ = 0;
    unsigned referenceCount_ = 0;
};

}  // namespace vk
