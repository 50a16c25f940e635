// SPDX-License-Identifier: Apache-2.0
// The demo's second part: the same card through the secure module, which
// picks its card client build by itself, and the three-step identity
// authentication against a server played with OpenSSL.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoSteps.h"
#include "MirexSecure.h"
#include "platform/TextCodePage.h"
#include "vkVeskaApp.h"

namespace demo {
namespace {

constexpr char kPin[] = "12345678";

// Prints the step's outcome with the module's last message; true when it
// worked.
bool Report(const char* step, int rc) {
    char message[512] = {};
    // The module call ran as an argument of Report, so the last message is the one it left.
    // Another module call placed before this line could replace it.
    GetErrMsg(message);
    std::string utf8;
    // Unlike a dropped message, the raw bytes still give the reader something to go by.
    if (!platform::GbkToUtf8(message, &utf8)) utf8 = message;
    if (rc == 0) {
        std::printf("  %-46s ok %s\n", step, utf8.c_str());
    } else {
        std::printf("  %-46s FAILED (%d): %s\n", step, rc, utf8.c_str());
    }
    return rc == 0;
}

// PEM texts of the card access library: the same base64 the module reads.
std::string Base64(const Bytes& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    // Carries the room in the buffer into the call and the length of the text out of it; the
    // resize below then cuts off the unused rest.
    unsigned length = static_cast<unsigned>(text.size());
    if (vkEncodePEM(bytes.data(), static_cast<int>(bytes.size()), text.data(), &length) != 0) {
        return {};
    }
    text.resize(length);
    return text;
}

Bytes FromBase64(const std::string& text) {
    // Four symbols carry at most three bytes, so a buffer as long as the text is always enough:
    // 128 bytes arrive as 172 symbols.
    Bytes bytes(text.size());
    unsigned length = static_cast<unsigned>(bytes.size());
    if (vkDecodePEM(text.c_str(), static_cast<int>(text.size()), bytes.data(), &length) != 0) {
        return {};
    }
    bytes.resize(length);
    return bytes;
}

// The server checks the client's signature over its data with the card's
// certificate (OpenSSL).
bool ServerAcceptsClient(const Bytes& cert, const Bytes& data, const Bytes& signature) {
    // d2i_X509 moves the pointer it is given past what it parsed, so it gets a copy of its own.
    const unsigned char* der = cert.data();
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert.size()));
    if (x509 == nullptr) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(x509)) == 1 &&
        EVP_DigestVerify(ctx, signature.data(), signature.size(), data.data(), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    X509_free(x509);
    return ok;
}

// Each side signs what the other drew: the client the 20 bytes of serverData, the server the
// decoded bytes of random. The third step gets random back in its text form, together with the
// server's signature, and is skipped if the client's signature was refused.
bool Authenticate(const Bytes& cert) {
    Bytes serverData(20);
    RAND_bytes(serverData.data(), static_cast<int>(serverData.size()));
    char signature[512];
    char random[512];
    char certId[64];
    if (!Report("step 1: sign, draw a random number, read the ID",
                IdentifyFirstStep(Base64(serverData).c_str(), signature, sizeof signature, random,
                                  sizeof random, certId, sizeof certId))) {
        return false;
    }
    const bool accepted = ServerAcceptsClient(cert, serverData, FromBase64(signature));
    std::printf("  %-46s %s\n", "step 2 (server): client's signature", accepted ? "ok" : "FAILED");
    const std::string serverSignature = Base64(ServerSigns(FromBase64(random)));
    return accepted && Report("step 3: server certificate and signature",
                              IdentifyThirdStep(random, serverSignature.c_str(), nullptr));
}

bool SignAndRead() {
    char signatures[1024];
    char certId[64];
    bool ok = Report("sign a declaration of two segments",
                     SignData("declaration part one||part two", signatures, sizeof signatures,
                              certId, sizeof certId));
    if (ok) std::printf("    signatures : %.40s...\n", signatures);
    Bytes cert(4096);
    unsigned certLength = static_cast<unsigned>(cert.size());
    ok = ok && Report("read the signing certificate", GetUserSignCert(cert.data(), &certLength));
    // Cuts the buffer to the certificate's real length, which the two users below take from
    // cert.size(). After a failure it becomes empty, and ok keeps both from running.
    cert.resize(ok ? certLength : 0);
    char fields[2048];
    ok = ok &&
         Report("read the holder's fields",
                GetCardUserInfo(cert.data(), static_cast<int>(cert.size()), fields, sizeof fields));
    std::string utf8;
    // Fields that do not convert are just not printed; the flow goes on to the authentication.
    if (ok && platform::GbkToUtf8(fields, &utf8))
        std::printf("    fields     : %s\n", utf8.c_str());
    return ok && Authenticate(cert);
}

}  // namespace

bool RunSecureModuleFlow() {
    std::printf("\nThe same card through the secure module\n");
    // Set before the card is opened, so it is in place for every module call of this flow; the 1
    // replaces a value already in the environment.
    setenv("VESKA_CLIENT_ROOT", Fixture("root.der").c_str(), 1);
    bool ok = Report("open the card", InitCpuCard());
    ok = ok && Report("verify the PIN", VerifyPwd(kPin)) && SignAndRead();
    // Closing is tried even when opening failed, and its outcome is printed without changing the
    // result.
    Report("close the card", CloseCpuCard());
    return ok;
}

}  // namespace demo
