// SPDX-License-Identifier: Apache-2.0
// The process-wide objects of the card access library. They are built when
// the library is loaded, in the order of the accessors below, and destroyed
// in reverse order when it is unloaded; destruction sends nothing to a card.
#pragma once

#include "frame/ApiContext.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"
#include "security/ClientLibrary.h"

namespace vk {

ScardContextHolder& ReaderContext();
ReaderList& OpenReaders();
ScardContextHolder& EnumerationContext();
ReaderManager& Readers();
CardConnectionManager& Cards();
ClientLibrary& Client();
ApiContext& Api();

}  // namespace vk
