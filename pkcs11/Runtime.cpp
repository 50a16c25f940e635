// SPDX-License-Identifier: Apache-2.0
#include "Runtime.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/Process.h"

namespace p11 {
namespace {

// The caller's mutex callbacks, when it gave them without allowing OS locks.
struct CallerMutex {
    CK_CREATEMUTEX create = nullptr;
    CK_DESTROYMUTEX destroy = nullptr;
    CK_LOCKMUTEX lock = nullptr;
    CK_UNLOCKMUTEX unlock = nullptr;
    void* mutex = nullptr;
};

struct State {
    std::mutex systemLock;
    CallerMutex caller;
    bool useCaller = false;
    Module* module = nullptr;
    // A forked child inherits this value but has another process id, which is how
    // OursInThisProcess tells a copied state from its own.
    unsigned long process = 0;
    // Atomic because OursInThisProcess reads it before any lock is taken.
    std::atomic<bool> initialized{false};
};

State& Runtime() {
    static State* state = new State;  // never destroyed: a late call finds it
    return *state;
}

void Lock(State& state) {
    if (state.useCaller) {
        state.caller.lock(state.caller.mutex);
    } else {
        state.systemLock.lock();
    }
}

void Unlock(State& state) {
    if (state.useCaller) {
        state.caller.unlock(state.caller.mutex);
    } else {
        state.systemLock.unlock();
    }
}

bool OursInThisProcess(const State& state) {
    return state.initialized.load() && state.process == platform::CurrentProcessId();
}

// Reads C_Initialize's arguments: CKR_ARGUMENTS_BAD for a reserved pointer
// or a partial set of callbacks.
CK_RV ReadArguments(CK_VOID_PTR args, CallerMutex* caller, bool* useCaller) {
    *useCaller = false;
    if (args == nullptr) return CKR_OK;
    const auto* given = static_cast<const CK_C_INITIALIZE_ARGS*>(args);
    if (given->pReserved != nullptr) return CKR_ARGUMENTS_BAD;
    // The four callbacks are counted so that only none or all of them pass: three given makes 3
    // and is refused.
    const int callbacks = (given->CreateMutex != nullptr) + (given->DestroyMutex != nullptr) +
                          (given->LockMutex != nullptr) + (given->UnlockMutex != nullptr);
    if (callbacks != 0 && callbacks != 4) return CKR_ARGUMENTS_BAD;
    // With all four callbacks and CKF_OS_LOCKING_OK set, useCaller stays false and the std::mutex
    // does the locking.
    if (callbacks == 0 || (given->flags & CKF_OS_LOCKING_OK) != 0) return CKR_OK;
    *caller = CallerMutex{given->CreateMutex, given->DestroyMutex, given->LockMutex,
                          given->UnlockMutex, nullptr};
    *useCaller = true;
    // The callback's own result becomes the result of Initialize, which copies the callbacks into
    // the shared state only on CKR_OK.
    return caller->create(&caller->mutex);
}

// Turns exceptions into return codes. Call relies on this to reach its Unlock: an exception
// passing through would leave the lock held.
template <typename Body>
CK_RV Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return CKR_HOST_MEMORY;
    } catch (...) {
        return CKR_GENERAL_ERROR;
    }
}

}  // namespace

CK_RV Initialize(CK_VOID_PTR args) {
    State& state = Runtime();
    if (OursInThisProcess(state)) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    // A child of fork: the parent's objects are left alone, never used.
    if (state.initialized.load()) {
        state.module = nullptr;
        state.initialized = false;
    }
    CallerMutex caller;
    bool useCaller = false;
    if (CK_RV rv = ReadArguments(args, &caller, &useCaller); rv != CKR_OK) return rv;
    return Guarded([&] {
        // Made first, because it may throw: the state then still reads as not initialised.
        state.module = NewModule();
        state.caller = caller;
        state.useCaller = useCaller;
        state.process = platform::CurrentProcessId();
        // Set last, so a thread that reads true also finds the module, the lock choice and the
        // process id in place.
        state.initialized = true;
        return CKR_OK;
    });
}

CK_RV Finalize(CK_VOID_PTR reserved) {
    if (reserved != nullptr) return CKR_ARGUMENTS_BAD;
    State& state = Runtime();
    if (!OursInThisProcess(state)) return CKR_CRYPTOKI_NOT_INITIALIZED;
    Lock(state);
    // Cleared before the module is deleted, so calls that arrive meanwhile are turned away without
    // waiting for the lock.
    state.initialized = false;
    DeleteModule(state.module);
    state.module = nullptr;
    Unlock(state);
    if (state.useCaller) state.caller.destroy(state.caller.mutex);
    // Cleared only now, since Unlock and the test above both choose the mutex by it.
    state.useCaller = false;
    return CKR_OK;
}

CK_RV Call(const std::function<CK_RV(Module&)>& body) {
    State& state = Runtime();
    if (!OursInThisProcess(state)) return CKR_CRYPTOKI_NOT_INITIALIZED;
    Lock(state);
    const CK_RV rv = Guarded([&] {
        // The module is tested again under the lock: Finalize may have deleted it after the check
        // above passed.
        return state.module == nullptr ? CKR_CRYPTOKI_NOT_INITIALIZED : body(*state.module);
    });
    Unlock(state);
    return rv;
}

CK_RV CheckInitialized() {
    return OursInThisProcess(Runtime()) ? CKR_OK : CKR_CRYPTOKI_NOT_INITIALIZED;
}

}  // namespace p11
