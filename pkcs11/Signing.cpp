// SPDX-License-Identifier: Apache-2.0
// Signing and decryption with the card's key, SHA-1 in software. Multi-part
// calls collect the data; the card signs once, at the end. Decryption is
// the card's private-key operation, single-part. Random bytes
// from the card.
#include <algorithm>

#include "Mechanisms.h"
#include "Module.h"
#include "card/CosCard.h"
#include "common/ErrorCodes.h"
#include "security/Digest.h"

namespace p11 {
namespace {

using vk::kSha1DigestInfoPrefix;
using vk::kSha1Length;

bool IsSigning(CK_MECHANISM_TYPE type) { return type == CKM_SHA1_RSA_PKCS || type == CKM_RSA_PKCS; }
bool IsDigest(CK_MECHANISM_TYPE type) { return type == CKM_SHA_1; }
bool IsDecryption(CK_MECHANISM_TYPE type) { return type == CKM_RSA_PKCS; }

// Each Init call passes its own predicate, so CKM_SHA_1 passes for DigestInit but gets
// CKR_MECHANISM_INVALID from SignInit. None of the accepted mechanisms is used with a parameter,
// so a non-null pointer or a non-zero length is refused.
CK_RV CheckMechanism(CK_MECHANISM_PTR mechanism, bool (*allowed)(CK_MECHANISM_TYPE)) {
    if (mechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if (!allowed(mechanism->mechanism)) return CKR_MECHANISM_INVALID;
    if (mechanism->pParameter != nullptr || mechanism->ulParameterLen != 0) {
        return CKR_MECHANISM_PARAM_INVALID;
    }
    return CKR_OK;
}

// The SHA-1 digest the card signs: hashed here (CKM_SHA1_RSA_PKCS) or taken
// out of the caller's DigestInfo (CKM_RSA_PKCS); false for any other input.
bool DigestToSign(const Operation& operation, std::uint8_t* digest) {
    const auto& data = operation.data;
    if (operation.mechanism == CKM_SHA1_RSA_PKCS) {
        return vk::Sha1Bytes(data.data(), data.size(), digest);
    }
    // The size is compared first because std::equal reads a whole prefix from the data without
    // knowing where the data ends. The match must be exact: a DigestInfo with one byte more or
    // less is refused too.
    if (data.size() != kSha1DigestInfoPrefix.size() + kSha1Length ||
        !std::equal(kSha1DigestInfoPrefix.begin(), kSha1DigestInfoPrefix.end(), data.begin())) {
        return false;
    }
    std::copy(data.end() - kSha1Length, data.end(), digest);
    return true;
}

// The length-query convention for an output of a known length: a null
// output asks for it (the operation goes on), a short one gets
// CKR_BUFFER_TOO_SMALL and the length (the operation goes on too).
CK_RV QueryLength(CK_ULONG needed, CK_BYTE_PTR out, CK_ULONG_PTR outLength) {
    // CKR_OK comes back both for enough room and for a length query, so callers must also test out
    // for null before they write. For a SHA-1 digest, a 16-byte buffer gets CKR_BUFFER_TOO_SMALL
    // and the length 20.
    if (out != nullptr && *outLength >= needed) return CKR_OK;
    const bool query = out == nullptr;
    *outLength = needed;
    return query ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}

// Every code but kPinLocked becomes CKR_DEVICE_ERROR. WithCard may still replace either result
// with CKR_DEVICE_REMOVED when the card was held and has gone.
CK_RV CardFailure(int code) {
    return code == vk::err::kPinLocked ? CKR_PIN_LOCKED : CKR_DEVICE_ERROR;
}

}  // namespace

// Signing and decryption end on the card, which tells of its removal;
// digesting never asks it.
const Module::Step Module::kSignStep{&Session::sign, kSignatureLength, &Module::FinishSign,
                                     Watch::kCard};
const Module::Step Module::kDigestStep{&Session::digest, kSha1Length, &Module::FinishDigest,
                                       Watch::kReader};
// The decryption's output length is known only once the card has answered.
const Module::Step Module::kDecryptStep{&Session::decrypt, 0, &Module::FinishDecrypt, Watch::kCard};

// The card's private key, seen only by a logged-in user.
CK_RV Module::CheckPrivateKey(const Slot& slot, CK_OBJECT_HANDLE key) const {
    // Tested before the handle, so without a login the answer is CKR_USER_NOT_LOGGED_IN whatever
    // key was named.
    if (!slot.loggedIn) return CKR_USER_NOT_LOGGED_IN;
    const TokenObject* object = Visible(slot, key);
    if (object == nullptr) return CKR_KEY_HANDLE_INVALID;
    // A certificate or the public key is a valid handle here, but not one to sign or decrypt with.
    return object->isPrivate ? CKR_OK : CKR_KEY_FUNCTION_NOT_PERMITTED;
}

CK_RV Module::SignInit(CK_SESSION_HANDLE handle, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot, Watch::kCard); rv != CKR_OK) return rv;
    if (session->sign.active) return CKR_OPERATION_ACTIVE;
    if (CK_RV rv = CheckMechanism(mechanism, IsSigning); rv != CKR_OK) return rv;
    if (CK_RV rv = CheckPrivateKey(*slot, key); rv != CKR_OK) return rv;
    // The operation is touched only after all the checks, so a refused call leaves nothing active.
    // End empties the data, so the first part is added to an empty buffer.
    session->sign.End();
    session->sign.active = true;
    session->sign.mechanism = mechanism->mechanism;
    return CKR_OK;
}

// Reached through kSignStep from SinglePart and FinalPart, which have already made sure that the
// signature buffer holds kSignatureLength bytes. Each path ends the operation, so after a failure
// the caller must start again with SignInit.
CK_RV Module::FinishSign(Slot& slot, Operation& operation, CK_BYTE_PTR signature,
                         CK_ULONG_PTR signatureLength) {
    platform::SecretBytes<kSha1Length> digest;
    if (!DigestToSign(operation, digest.data())) {
        operation.End();
        return CKR_DATA_INVALID;
    }
    const CK_RV rv = slots_.WithCard(slot, [&](vk::CosCard& card) {
        // The card writes to a local buffer, so the caller's buffer and length stay as they were
        // when the signature fails.
        std::uint8_t result[kSignatureLength] = {};
        std::uint32_t resultLength = sizeof result;
        // The PIN goes along with each hash, which is why the slot keeps it for as long as the
        // user is logged in.
        const int rc =
            card.SignHash(digest.data(), kSha1Length, result, &resultLength, slot.pin.data());
        if (rc != vk::err::kOk) return CardFailure(rc);
        std::copy(result, result + resultLength, signature);
        *signatureLength = resultLength;
        return CKR_OK;
    });
    operation.End();
    return rv;
}

// Finds the session and picks its sign, decrypt or digest operation through the step's member
// pointer; this lets SinglePart, UpdatePart and FinalPart serve all three kinds. The operation
// returned lives inside the session, so it must not be used once the session is closed.
CK_RV Module::Active(CK_SESSION_HANDLE handle, const Step& step, Operation** operation,
                     Slot** slot) {
    Session* session = nullptr;
    if (CK_RV rv = Lookup(handle, &session, slot, step.watch); rv != CKR_OK) return rv;
    *operation = &(session->*step.operation);
    return (*operation)->active ? CKR_OK : CKR_OPERATION_NOT_INITIALIZED;
}

CK_RV Module::SinglePart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR data,
                         CK_ULONG length, CK_BYTE_PTR out, CK_ULONG_PTR outLength) {
    Operation* active = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Active(handle, step, &active, &slot); rv != CKR_OK) return rv;
    Operation& operation = *active;
    // Null data with length 0 is valid empty input. Bad arguments end the operation, unlike a
    // length query or a short buffer, which leave it active.
    if ((data == nullptr && length > 0) || outLength == nullptr) {
        operation.End();
        return CKR_ARGUMENTS_BAD;
    }
    // The decrypt step has outputLength 0 and skips this, because FinishDecrypt answers the length
    // query itself. For the others a query returns before the data is stored, so the caller passes
    // the same data again with the real buffer.
    if (step.outputLength != 0) {
        const CK_RV rv = QueryLength(step.outputLength, out, outLength);
        if (rv != CKR_OK || out == nullptr) return rv;
    }
    // Replaces the stored data instead of adding to it, so a decryption repeated after
    // CKR_BUFFER_TOO_SMALL does not see its input twice.
    operation.data.assign(data, data + length);
    return Answer(handle, (this->*step.finish)(*slot, operation, out, outLength));
}

// Only collects: nothing is hashed or sent to the card until FinalPart. Parts of 3 and 5 bytes
// leave 8 bytes in operation.data, which are then processed in one go, so memory use grows with
// the length of the message.
CK_RV Module::UpdatePart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR part,
                         CK_ULONG length) {
    Operation* active = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Active(handle, step, &active, &slot); rv != CKR_OK) return rv;
    Operation& operation = *active;
    if (part == nullptr && length > 0) {
        operation.End();
        return CKR_ARGUMENTS_BAD;
    }
    operation.data.insert(operation.data.end(), part, part + length);
    return CKR_OK;
}

CK_RV Module::FinalPart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR out,
                        CK_ULONG_PTR outLength) {
    Operation* active = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Active(handle, step, &active, &slot); rv != CKR_OK) return rv;
    Operation& operation = *active;
    if (outLength == nullptr) {
        operation.End();
        return CKR_ARGUMENTS_BAD;
    }
    // Only the sign and digest steps come here, and both have a fixed output length. A step with
    // outputLength 0 would answer a length query with 0, so decryption could not use this path as
    // it is.
    if (CK_RV rv = QueryLength(step.outputLength, out, outLength); rv != CKR_OK || out == nullptr) {
        return rv;
    }
    return Answer(handle, (this->*step.finish)(*slot, operation, out, outLength));
}

CK_RV Module::Sign(CK_SESSION_HANDLE handle, CK_BYTE_PTR data, CK_ULONG length,
                   CK_BYTE_PTR signature, CK_ULONG_PTR signatureLength) {
    return SinglePart(handle, kSignStep, data, length, signature, signatureLength);
}

CK_RV Module::SignUpdate(CK_SESSION_HANDLE handle, CK_BYTE_PTR part, CK_ULONG length) {
    return UpdatePart(handle, kSignStep, part, length);
}

CK_RV Module::SignFinal(CK_SESSION_HANDLE handle, CK_BYTE_PTR signature,
                        CK_ULONG_PTR signatureLength) {
    return FinalPart(handle, kSignStep, signature, signatureLength);
}

CK_RV Module::DecryptInit(CK_SESSION_HANDLE handle, CK_MECHANISM_PTR mechanism,
                          CK_OBJECT_HANDLE key) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot, Watch::kCard); rv != CKR_OK) return rv;
    // Signing, decryption and digesting each have their own Operation, so one of each may be in
    // progress in the same session; only a second one of the same kind is refused.
    if (session->decrypt.active) return CKR_OPERATION_ACTIVE;
    if (CK_RV rv = CheckMechanism(mechanism, IsDecryption); rv != CKR_OK) return rv;
    if (CK_RV rv = CheckPrivateKey(*slot, key); rv != CKR_OK) return rv;
    session->decrypt.End();
    session->decrypt.active = true;
    session->decrypt.mechanism = CKM_RSA_PKCS;
    return CKR_OK;
}

// The plain data is as long as the card says: a null output is told the
// longest (a whole block), a short one the real length, and the card
// deciphers again on the next call.
CK_RV Module::FinishDecrypt(Slot& slot, Operation& operation, CK_BYTE_PTR out,
                            CK_ULONG_PTR outLength) {
    if (out == nullptr) {
        *outLength = kSignatureLength;
        return CKR_OK;
    }
    // The card call below is told to read kSignatureLength bytes, so input of any other size must
    // be stopped here.
    if (operation.data.size() != kSignatureLength) {
        operation.End();
        return CKR_ENCRYPTED_DATA_LEN_RANGE;
    }
    platform::SecretBytes<kSignatureLength> plain;
    // Goes in as the room in plain and comes back as the length of the deciphered data.
    std::uint32_t plainLength = kSignatureLength;
    const CK_RV rv = slots_.WithCard(slot, [&](vk::CosCard& card) {
        const int rc = card.PrivateKeyDecrypt(operation.data.data(), kSignatureLength, plain.data(),
                                              &plainLength);
        if (rc == vk::err::kOk) return CKR_OK;
        return rc == vk::err::kRsaDecryptFailed ? CKR_ENCRYPTED_DATA_INVALID : CKR_DEVICE_ERROR;
    });
    // The operation stays active here, with its input kept. If the card gives 48 bytes and the
    // caller has room for 32, the caller is told 48 and can call again with a larger buffer.
    if (rv == CKR_OK && *outLength < plainLength) {
        *outLength = plainLength;
        return CKR_BUFFER_TOO_SMALL;
    }
    // Ends the operation on success and on card errors alike. The plain data is in its own buffer,
    // so clearing the operation's data does not affect the copy below.
    operation.End();
    if (rv != CKR_OK) return rv;
    std::copy(plain.data(), plain.data() + plainLength, out);
    *outLength = plainLength;
    return CKR_OK;
}

CK_RV Module::Decrypt(CK_SESSION_HANDLE handle, CK_BYTE_PTR input, CK_ULONG length,
                      CK_BYTE_PTR output, CK_ULONG_PTR outputLength) {
    return SinglePart(handle, kDecryptStep, input, length, output, outputLength);
}

// Needs neither a login nor a key, as the hash is computed in software from the collected data.
CK_RV Module::DigestInit(CK_SESSION_HANDLE handle, CK_MECHANISM_PTR mechanism) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (session->digest.active) return CKR_OPERATION_ACTIVE;
    if (CK_RV rv = CheckMechanism(mechanism, IsDigest); rv != CKR_OK) return rv;
    session->digest.End();
    session->digest.active = true;
    session->digest.mechanism = CKM_SHA_1;
    return CKR_OK;
}

CK_RV Module::FinishDigest(Slot&, Operation& operation, CK_BYTE_PTR digest,
                           CK_ULONG_PTR digestLength) {
    // Writes straight into the caller's buffer: QueryLength has already checked that it has room
    // for the digest.
    const bool hashed = vk::Sha1Bytes(operation.data.data(), operation.data.size(), digest);
    operation.End();
    if (!hashed) return CKR_GENERAL_ERROR;
    *digestLength = kSha1Length;
    return CKR_OK;
}

CK_RV Module::Digest(CK_SESSION_HANDLE handle, CK_BYTE_PTR data, CK_ULONG length,
                     CK_BYTE_PTR digest, CK_ULONG_PTR digestLength) {
    return SinglePart(handle, kDigestStep, data, length, digest, digestLength);
}

CK_RV Module::DigestUpdate(CK_SESSION_HANDLE handle, CK_BYTE_PTR part, CK_ULONG length) {
    return UpdatePart(handle, kDigestStep, part, length);
}

CK_RV Module::DigestFinal(CK_SESSION_HANDLE handle, CK_BYTE_PTR digest, CK_ULONG_PTR digestLength) {
    return FinalPart(handle, kDigestStep, digest, digestLength);
}

CK_RV Module::GenerateRandom(CK_SESSION_HANDLE handle, CK_BYTE_PTR out, CK_ULONG length) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot, Watch::kCard); rv != CKR_OK) return rv;
    if (out == nullptr && length > 0) return CKR_ARGUMENTS_BAD;
    // A request for no bytes succeeds without running any work on the card, and may come with a
    // null buffer.
    if (length == 0) return CKR_OK;
    return Answer(handle, slots_.WithCard(*slot, [&](vk::CosCard& card) {
        const int rc = card.GetRandom(out, static_cast<std::uint32_t>(length));
        return rc == vk::err::kOk ? CKR_OK : CKR_DEVICE_ERROR;
    }));
}

}  // namespace p11
