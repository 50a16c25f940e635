// SPDX-License-Identifier: Apache-2.0
#include "frame/ProcessObjects.h"

#include "platform/Pcsc.h"

namespace vk {
namespace {

// Objects of one translation unit are built in the order they are defined.
ScardContextHolder readerContext(platform::SystemPcsc());
ReaderList openReaders;
// A second context, so that listing readers does not go through readerContext.
ScardContextHolder enumerationContext(platform::SystemPcsc());
ReaderManager readerManager(readerContext, openReaders, enumerationContext);
CardConnectionManager cardConnectionManager(readerManager);
ClientLibrary clientLibrary;
ApiContext apiContext(cardConnectionManager);

}  // namespace

ScardContextHolder& ReaderContext() { return readerContext; }
ReaderList& OpenReaders() { return openReaders; }
ScardContextHolder& EnumerationContext() { return enumerationContext; }
ReaderManager& Readers() { return readerManager; }
CardConnectionManager& Cards() { return cardConnectionManager; }
ClientLibrary& Client() { return clientLibrary; }
ApiContext& Api() { return apiContext; }

}  // namespace vk
