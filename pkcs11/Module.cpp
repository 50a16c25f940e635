// SPDX-License-Identifier: Apache-2.0
#include "Module.h"

#include "Runtime.h"

namespace p11 {

Module* NewModule() { return new Module; }

void DeleteModule(Module* module) { delete module; }

}  // namespace p11
