// SPDX-License-Identifier: Apache-2.0
// A card client build whose card functions answer as a test says, through
// environment variables read at each call:
// - MIREX_STUB_OPEN_CODES: the open code of each port ("1,3" = port 1
//   answers 1, port 2 answers 3; 0 opens);
// - MIREX_STUB_CLOSE_CODE: what closing answers (0 when unset);
// - MIREX_STUB_PEM_LENGTH: the length of the PEM text of every signature
//   (the PIN "12345678" verifies, signing and the certificate ID succeed);
// - MIREX_STUB_ANY_PIN: when set, any PIN verifies;
// - MIREX_STUB_FAILING_ITEM: the certificate item GetCertInfo does not find
//   (every other item reads "v" and its number);
// - MIREX_STUB_CARD_INFO_FAILS: when set, the certificate ID cannot be read;
// - MIREX_STUB_CERT_STATUS: what GetCertVerified answers (0 when unset);
// - MIREX_STUB_KEY_FROM_HEADER: when set, GetUsrPubKey takes the
//   certificate's length from its DER header alone, as a build may that
//   trusts it, reads every byte of that element and answers a key made of
//   them; unset, the public key cannot be had.
// PEM decoding hands the text's bytes back as they are; the random number
// and the signing certificate cannot be had.
// Built with STUB_WITHOUT_PRIVATE_DECRYPT it lacks one of the entry points
// the secure module needs. Built with STUB_IDENTIFIES it also identifies, as
// a build 1 does: CpuCard_IdentifyCard1 answers MIREX_STUB_IDENTIFY (0 when
// unset). While the module holds it, a test reads how often
// it was opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kFailure = 1001;
int g_openCalls = 0;

int Setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value == nullptr ? fallback : std::atoi(value);
}

int OpenCodeOf(int port) {
    const char* codes = std::getenv("MIREX_STUB_OPEN_CODES");
    std::stringstream list(codes == nullptr ? "" : codes);
    std::string code;
    for (int at = 1; std::getline(list, code, ','); ++at) {
        if (at == port) return std::atoi(code.c_str());
    }
    return 3;
}

}  // namespace

STUB_EXPORT int StubClient_OpenCalls() { return g_openCalls; }

STUB_EXPORT int CpuCard_InitEnv(int port, int* handle) {
    ++g_openCalls;
    const int code = OpenCodeOf(port);
    *handle = code == 0 ? 7 : -1;
    return code;
}

STUB_EXPORT int CpuCard_ClearEnv(int* handle) {
    const int code = Setting("MIREX_STUB_CLOSE_CODE", 0);
    if (code == 0) *handle = -1;
    return code;
}

STUB_EXPORT int CpuCard_Double_VerifyPin(int, int, const char* pin, int length) {
    if (std::getenv("MIREX_STUB_ANY_PIN") != nullptr) return 0;
    return length == 8 && std::memcmp(pin, "12345678", 8) == 0 ? 0 : kFailure;
}

STUB_EXPORT int CpuCard_Double_SignProc(int, int, const unsigned char*, int, unsigned char* out,
                                        int* len, const char*) {
    std::memset(out, 0x5A, 128);
    *len = 128;
    return 0;
}

STUB_EXPORT int EncodePEMBlock(const unsigned char*, int, char* text, int* len) {
    const int length = Setting("MIREX_STUB_PEM_LENGTH", 172);
    if (length + 1 > *len) return kFailure;
    std::memset(text, 'A', static_cast<std::size_t>(length));
    text[length] = '\0';
    *len = length;
    return 0;
}

STUB_EXPORT int CpuCard_GetCardInfo(int, char* text, int* len) {
    if (std::getenv("MIREX_STUB_CARD_INFO_FAILS") != nullptr) return kFailure;
    std::strcpy(text, "ID");
    *len = 2;
    return 0;
}

STUB_EXPORT int GetCertInfo(int, const unsigned char*, int item, int*, int* len, char* value) {
    if (item == Setting("MIREX_STUB_FAILING_ITEM", 0)) return 1004;
    *len = std::snprintf(value, static_cast<std::size_t>(*len), "v%d", item);
    return 0;
}

STUB_EXPORT int DecodePEMBlock(const char* text, int length, unsigned char* bytes, int* len) {
    if (length > *len) return kFailure;
    std::memcpy(bytes, text, static_cast<std::size_t>(length));
    *len = length;
    return 0;
}

STUB_EXPORT int GetCertVerified(int, int, const unsigned char*, const char*) {
    return Setting("MIREX_STUB_CERT_STATUS", 0);
}

STUB_EXPORT int GetUsrPubKey(const unsigned char* cert, unsigned char* key, int* len) {
    constexpr int kKeyLength = 128;
    if (std::getenv("MIREX_STUB_KEY_FROM_HEADER") == nullptr || *len < kKeyLength) return kFailure;
    std::size_t header = 2;
    std::size_t content = cert[1];
    if ((cert[1] & 0x80) != 0) {
        const std::size_t count = cert[1] & 0x7F;
        if (count > 4) return kFailure;
        content = 0;
        for (std::size_t i = 0; i < count; ++i) content = content << 8 | cert[header + i];
        header += count;
    }
    unsigned char sum = 0;
    for (std::size_t i = 0; i < header + content; ++i)
        sum = static_cast<unsigned char>(sum + cert[i]);
    std::memset(key, sum, kKeyLength);
    *len = kKeyLength;
    return 0;
}

#define STUB_FAILS(name) \
    STUB_EXPORT int name() { return kFailure; }
STUB_FAILS(CpuCard_GetRanum)
STUB_FAILS(CpuCard_Double_ChangeUsePin)
STUB_FAILS(CpuCard_Double_VerifyProc)
STUB_FAILS(CpuCard_GetSignCert)
STUB_FAILS(CpuCard_Sign_NoHash)
STUB_FAILS(CpuCard_Verify_NoHash)
STUB_FAILS(CpuCard_rsaPubkeyEncrypt)
#ifndef STUB_WITHOUT_PRIVATE_DECRYPT
STUB_FAILS(CpuCard_rsaPrikeyDecrypt)
#endif

#ifdef STUB_IDENTIFIES
STUB_EXPORT int CpuCard_IdentifyCard1(int) { return Setting("MIREX_STUB_IDENTIFY", 0); }
#endif
