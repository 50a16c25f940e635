// SPDX-License-Identifier: Apache-2.0
// The module's life in the process: C_Initialize and C_Finalize, the one
// lock every call runs under (the system's, or the caller's mutex
// callbacks when it asks for them without OS locking), and the check that
// the caller is the process that initialised the module: after fork the
// child must initialise again, since the card connections and PC/SC
// contexts belong to the parent.
#pragma once

#include <functional>

#include "Cryptoki.h"

namespace p11 {

class Module;

// Made and deleted where the module's type is known (Module.cpp): this
// file's callers need no card layer or system headers.
Module* NewModule();
void DeleteModule(Module* module);

CK_RV Initialize(CK_VOID_PTR args);
CK_RV Finalize(CK_VOID_PTR reserved);
// Runs the call under the lock; CKR_CRYPTOKI_NOT_INITIALIZED when the
// module is not initialised in this process. No exception leaves it.
CK_RV Call(const std::function<CK_RV(Module&)>& body);
// For the calls that need no module state: the same checks, no lock.
CK_RV CheckInitialized();

}  // namespace p11
