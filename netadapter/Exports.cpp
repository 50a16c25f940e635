// SPDX-License-Identifier: Apache-2.0
// The adapter's thirteen exports: each allocates zero-filled blocks, calls the
// provider export and hands the blocks out. Handed-out blocks are never
// released (include/TKVC.h): they belong to the caller for the life of the
// process. Blocks not handed out are wiped before they are released.
#include "TKVC.h"
#include "netadapter/CallBlocks.h"
#include "platform/ExportVisibility.h"

// Wraps provider calls that fill buffers of the caller into calls that return newly allocated
// ones. Each export builds a CallBlocks on its stack and passes a lambda to Run, which checks the
// allocation, makes the call and hands out the error text if it failed. The exports with results
// then hand those out themselves, and only when the result is 0. What was not handed out is wiped
// when the CallBlocks leaves scope, so the hand-outs must come before the return.
#define TKVC_EXPORT extern "C" VESKA_EXPORT_VISIBILITY

namespace {

using tkvc::CallBlocks;

constexpr int kAllocationFailed = 54010;
constexpr unsigned kSignatureBlockSize = 300;
constexpr std::size_t kClientRandomBlockSize = 50;
constexpr int kUnitInfoBlockSize = 500;
// TKVGetICCode is given no capacity with its pointer, so this size must cover whatever it writes.
constexpr std::size_t kIcCodeBlockSize = 14;

// Runs the provider call with the blocks; on failure hands out the error block.
template <typename Call>
int Run(CallBlocks& blocks, char** errTextOut, Call&& call) {
    // The provider is not called at all when a block is missing, and no error text goes out, so
    // errTextOut keeps the value the caller left in it.
    if (!blocks.Allocated()) return kAllocationFailed;
    const int result = call();
    // On success the error block stays in blocks and errTextOut is not written, so a caller should
    // look at it only after a nonzero result.
    if (result != 0) blocks.HandOutError(errTextOut);
    return result;
}

// A null length becomes capacity 0, for which CallBlocks still makes a 1-byte block. The null
// pointer itself is passed on to the provider.
unsigned CapacityAt(const unsigned* length) { return length == nullptr ? 0 : *length; }

}  // namespace

TKVC_EXPORT int TKV_API TKVInitCardNet(char** errTextOut) {
    // An empty size list makes no result blocks, only the error block.
    CallBlocks blocks({});
    return Run(blocks, errTextOut, [&] { return TKVInitCard(blocks.Error()); });
}

TKVC_EXPORT int TKV_API TKVCloseCardNet(char** errTextOut) {
    CallBlocks blocks({});
    return Run(blocks, errTextOut, [&] { return TKVCloseCard(blocks.Error()); });
}

TKVC_EXPORT int TKV_API TKVVerifyPasswordNet(const char* pin, char** errTextOut) {
    CallBlocks blocks({});
    return Run(blocks, errTextOut, [&] { return TKVVerifyPassword(pin, blocks.Error()); });
}

TKVC_EXPORT int TKV_API TKVChangePwdNet(const char* oldPin, const char* newPin, char** errTextOut) {
    CallBlocks blocks({});
    return Run(blocks, errTextOut, [&] { return TKVChangePwd(oldPin, newPin, blocks.Error()); });
}

TKVC_EXPORT int TKV_API TKVSignDataNet(const char* data, char** signatureTextOut,
                                       unsigned* signatureTextLengthOut, char** errTextOut) {
    CallBlocks blocks({kSignatureBlockSize});
    // Goes in as the capacity of the block, 300, and must match the size given to CallBlocks. The
    // provider gets its address and may change it.
    unsigned length = kSignatureBlockSize;
    const int result = Run(blocks, errTextOut, [&] {
        return TKVSignData(data, blocks.Result(0), &length, blocks.Error());
    });
    // After a failure the signature outputs stay untouched, and the signature block is wiped with
    // whatever the provider wrote into it.
    if (result != 0) return result;
    blocks.HandOutResult(0, signatureTextOut);
    // Each output is optional by itself: with a null signatureTextOut the length is still
    // reported, while the signature is wiped.
    if (signatureTextLengthOut != nullptr) *signatureTextLengthOut = length;
    return result;
}

TKVC_EXPORT int TKV_API TKVVerifySignDataNet(const char* data, const char* signaturePem,
                                             char** errTextOut) {
    CallBlocks blocks({});
    return Run(blocks, errTextOut,
               [&] { return TKVVerifySignData(data, signaturePem, blocks.Error()); });
}

TKVC_EXPORT int TKV_API TKVCLientSignDataNet(const char* serverRandomPem, char** signatureTextOut,
                                             unsigned* signatureTextLengthOut,
                                             char** clientRandomPemOut, char** errTextOut) {
    // Block 0 is the 50-byte client random and block 1 the 300-byte signature. The provider takes
    // them the other way round, so the indexes below must keep to this order.
    CallBlocks blocks({kClientRandomBlockSize, kSignatureBlockSize});
    unsigned length = kSignatureBlockSize;
    const int result = Run(blocks, errTextOut, [&] {
        return TKVCLientSignData(serverRandomPem, blocks.Result(1), &length, blocks.Result(0),
                                 blocks.Error());
    });
    if (result != 0) return result;
    blocks.HandOutResult(1, signatureTextOut);
    if (signatureTextLengthOut != nullptr) *signatureTextLengthOut = length;
    blocks.HandOutResult(0, clientRandomPemOut);
    return result;
}

TKVC_EXPORT int TKV_API TKVClientVerifyNet(const char* signedDataPem,
                                           const char* serverSignaturePem,
                                           const char* serverCertFile, char** errTextOut) {
    CallBlocks blocks({});
    return Run(blocks, errTextOut, [&] {
        return TKVClientVerify(signedDataPem, serverSignaturePem, serverCertFile, blocks.Error());
    });
}

TKVC_EXPORT int TKV_API TKVSealEnvelopeNet(const char* data, char** envelopePemOut,
                                           unsigned* envelopePemLength, char** errTextOut) {
    // The caller must set the length to its wanted capacity before the call: 4096 there makes a
    // 4096-byte block. The provider gets the same pointer, so a length it writes reaches the
    // caller even when the call fails.
    CallBlocks blocks({CapacityAt(envelopePemLength)});
    const int result = Run(blocks, errTextOut, [&] {
        return TKVSealEnvelope(data, blocks.Result(0), envelopePemLength, blocks.Error());
    });
    if (result == 0) blocks.HandOutResult(0, envelopePemOut);
    return result;
}

TKVC_EXPORT int TKV_API TKVOpenEnvelopeNet(const char* envelopePem, char** plainDataOut,
                                           unsigned* plainDataLength, char** errTextOut) {
    // The capacity is read here, before the provider can change the length behind the same
    // pointer. A failed call leaves plainDataOut as it was, and any partial plaintext is wiped.
    CallBlocks blocks({CapacityAt(plainDataLength)});
    const int result = Run(blocks, errTextOut, [&] {
        return TKVOpenEnvelope(envelopePem, blocks.Result(0), plainDataLength, blocks.Error());
    });
    if (result == 0) blocks.HandOutResult(0, plainDataOut);
    return result;
}

TKVC_EXPORT int TKV_API TKVGetUnitInfoNet(unsigned index, char** valueOut, char** errTextOut) {
    CallBlocks blocks({kUnitInfoBlockSize});
    const int result = Run(blocks, errTextOut, [&] {
        // The capacity told to the provider is the constant the block was made with; the two must
        // change together.
        return TKVGetUnitInfo(blocks.Result(0), kUnitInfoBlockSize, index, blocks.Error());
    });
    if (result == 0) blocks.HandOutResult(0, valueOut);
    return result;
}

TKVC_EXPORT int TKV_API TKVGetICCodeNet(char** icCodeOut, char** errTextOut) {
    CallBlocks blocks({kIcCodeBlockSize});
    const int result =
        Run(blocks, errTextOut, [&] { return TKVGetICCode(blocks.Result(0), blocks.Error()); });
    if (result == 0) blocks.HandOutResult(0, icCodeOut);
    return result;
}

TKVC_EXPORT int TKV_API TKVGetKeyStateEXNet(int* keyState, char** errTextOut) {
    CallBlocks blocks({});
    // The key state goes straight into the caller's variable, with no block between.
    return Run(blocks, errTextOut, [&] { return TKVGetKeyStateEX(keyState, blocks.Error()); });
}
