// SPDX-License-Identifier: Apache-2.0
// Picking a PC/SC reader by index: the index-th listed reader that passes a
// filter. The plain enumerator takes readers that hold a card; the token
// enumerator takes tokens whose ATR carries the mark of the reader type.
#pragma once

#include "readers/ScardContextHolder.h"

namespace vk {

class ReaderEnumerator {
  public:
    explicit ReaderEnumerator(ScardContextHolder& enumerationContext)
        : context_(enumerationContext) {}
    virtual ~ReaderEnumerator() = default;

    // name: 100 bytes; left empty when fewer readers pass.
    virtual int Pick(int readerType, int index, char* name);

  protected:
    virtual int Filter(int readerType, const SCARD_READERSTATE& state) const;

  private:
    // 50550 when the list cannot be walked for want of memory.
    int PickFromList(int readerType, int index, const char* readers, char* name);

    ScardContextHolder& context_;
};

class QFobEnumerator final : public ReaderEnumerator {
  public:
    using ReaderEnumerator::ReaderEnumerator;

  protected:
    int Filter(int readerType, const SCARD_READERSTATE& state) const override;
};

}  // namespace vk
