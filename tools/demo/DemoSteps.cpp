// SPDX-License-Identifier: Apache-2.0
#include "DemoSteps.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>

#include "platform/TextCodePage.h"
#include "testbench/Bench.h"
#include "vkVeskaApp.h"

namespace demo {
namespace {

// Walks through the card access library and prints the outcome as it goes. ShowReaders only
// displays what the readers and the probe return, while RunHolderFlow opens one card, verifies the
// PIN and then signs, seals and authenticates with it. The library is called without a handle, so
// the helpers work on the card opened before them and depend on that order. Most return codes go
// through Report, whose answer decides whether later steps run.
constexpr char kPin[] = "12345678";

// The slot is the bench's number for a reader, while the type and index are how the library is
// asked for the same one.
struct ReaderChoice {
    int slot;
    int readerType;  // 0: no reader type and index name this reader
    int readerIndex;
};

// Plain readers are picked among those holding a card, tokens by their mark:
// the empty plain reader (slot 1) has no reader type and index of its own.
const ReaderChoice kReaders[] = {
    {0, VK_READER_PCSC, 1}, {1, 0, 0}, {2, VK_READER_TOKEN_MARKED, 1}, {3, VK_READER_TOKEN, 1}};

// Texts cross the library's interface as GBK; the terminal wants UTF-8.
std::string GbkToUtf8(const std::string& gbk) {
    // Text that cannot be converted is returned unchanged, so a message is still printed, if
    // perhaps garbled.
    std::string utf8;
    return platform::GbkToUtf8(gbk, &utf8) ? utf8 : gbk;
}
std::string Utf8ToGbk(const std::string& utf8) {
    std::string gbk;
    return platform::Utf8ToGbk(utf8, &gbk) ? gbk : utf8;
}

// Prints the step's outcome; true when it worked.
bool Report(const char* step, int rc, const std::string& detail = "") {
    if (rc == 0) {
        std::printf("  %-46s ok %s\n", step, detail.c_str());
    } else {
        std::printf("  %-46s FAILED: %s\n", step, GbkToUtf8(vkGetErrMsg(rc)).c_str());
    }
    return rc == 0;
}

// The return code says whether the query worked and cardState what it found. A state other than
// the two named ones is shown as a failed open.
void ShowCard(int readerType, int readerIndex) {
    int cardState = 0;
    const int rc = vkGetCardState(readerType, readerIndex, &cardState);
    if (rc != 0) {
        std::printf("    card state : failed (%s)\n", GbkToUtf8(vkGetErrMsg(rc)).c_str());
        return;
    }
    const char* meaning = cardState == VK_CARD_STATE_USABLE    ? "a usable card"
                          : cardState == VK_CARD_STATE_NO_CARD ? "no card"
                                                               : "open failed";
    std::printf("    card state : %d (%s)\n", cardState, meaning);
}

// The card the library's own probe finds: its ATR and the reader type.
void ShowProbedCard() {
    char text[512];
    // One byte is held back, so the terminator written at textLength still fits when the library
    // fills all 511 bytes offered.
    unsigned textLength = sizeof text - 1;
    const int rc = vkGetATRAndReaderType(0, text, &textLength);
    if (rc != 0) {
        std::printf("  probe: none (%s)\n", GbkToUtf8(vkGetErrMsg(rc)).c_str());
        return;
    }
    text[textLength] = '\0';
    std::printf("  probe: ATR||reader type %s\n", text);
}

// Returns the modulus, at most 128 bytes for a 1024-bit key, or an empty result on failure. The
// library gets a pointer without a length, so cert has to hold a whole certificate.
Bytes PublicKeyOf(const Bytes& cert) {
    Bytes key(128);
    unsigned length = static_cast<unsigned>(key.size());
    if (vkGetPubKeyFromCert(cert.data(), key.data(), &length) != 0) return {};
    key.resize(length);
    return key;
}

// An empty result means the read failed; RunHolderFlow tests for that before using the
// certificate.
Bytes UserCertificate() {
    Bytes cert(2048);
    unsigned length = static_cast<unsigned>(cert.size());
    if (vkGetUserCert(cert.data(), &length) != 0) return {};
    cert.resize(length);
    return cert;
}

std::string Base64(const unsigned char* bytes, int length) {
    // Base64 makes 4 characters of every 3 bytes, so twice the length plus 4 is enough: a 128-byte
    // signature needs 172 characters and gets 260.
    std::string text(static_cast<std::size_t>(length) * 2 + 4, '\0');
    unsigned textLength = static_cast<unsigned>(text.size());
    vkEncodePEM(bytes, length, text.data(), &textLength);
    text.resize(textLength);
    return text;
}

bool SignAndVerify(const Bytes& cert, const Bytes& root) {
    // The GBK bytes are what gets signed, so the verification below has to be given the same
    // pointer and length, not the UTF-8 literal.
    const std::string declaration =
        Utf8ToGbk("2026年12月 社会保险申报 单位代码 91110108MA01C3XK2P");
    const auto* data = reinterpret_cast<const unsigned char*>(declaration.data());
    const int dataLength = static_cast<int>(declaration.size());
    unsigned char signature[128];
    unsigned signatureLength = sizeof signature;
    if (!Report("sign the declaration",
                vkSignData(data, dataLength, signature, &signatureLength, kPin))) {
        return false;
    }
    std::printf("    signature  : %s\n", Base64(signature, 128).c_str());
    const Bytes key = PublicKeyOf(cert);
    // The second check runs, and prints its line, only when the signature has verified.
    return Report("verify it with the card's certificate",
                  vkVerifyData(key.data(), static_cast<int>(key.size()), data, dataLength,
                               signature, 128)) &&
           Report("check the certificate against the root",
                  vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                               static_cast<int>(cert.size()), nullptr));
}

bool ShowHolderItems() {
    char info[2048];
    unsigned length = sizeof info;
    if (!Report("read the holder items",
                vkGetUserInfoFromCert(nullptr, 0, info, &length, "||", 2))) {
        return false;
    }
    // The text is built from the returned length, so it does not rely on a terminator in the
    // buffer.
    std::printf("    items      : %s\n", GbkToUtf8(std::string(info, length)).c_str());
    return true;
}

bool SealAndOpen() {
    Bytes encCert(2048);
    int encLength = static_cast<int>(encCert.size());
    if (!Report("read the encryption certificate", vkGetUserEnvCert(encCert.data(), &encLength))) {
        return false;
    }
    encCert.resize(static_cast<std::size_t>(encLength));
    const Bytes key = PublicKeyOf(encCert);
    const std::string text = Utf8ToGbk("机密：2026年第四季度工资总额");
    // The text is 28 bytes in GBK, giving a buffer of 284. The extra 256 leave room for the
    // 128-byte enciphered session key and the cipher's padding.
    Bytes envelope(text.size() + 256);
    unsigned envelopeLength = static_cast<unsigned>(envelope.size());
    if (!Report("seal a text to it",
                vkSealEnvelope(key.data(), reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()), envelope.data(), &envelopeLength),
                std::to_string(envelopeLength) + " bytes")) {
        return false;
    }
    // The envelope holds the enciphered key besides the text, so its own length is room enough for
    // the opened text.
    std::string opened(envelopeLength, '\0');
    unsigned openedLength = envelopeLength;
    if (!Report("open the envelope with the card",
                vkOpenEnvelope(envelope.data(), envelopeLength, opened.data(), &openedLength))) {
        return false;
    }
    // Without the cut the unused zero bytes would stay in the string, and the comparison with the
    // original would fail.
    opened.resize(openedLength);
    std::printf("    opened     : %s (%s)\n", GbkToUtf8(opened).c_str(),
                opened == text ? "equal to the original" : "DIFFERENT");
    return opened == text;
}

// The client's answer brings a random value of its own, and that value, not the challenge, is what
// ServerSigns signs. The answer therefore has to come first, and vkVerifyServer must get the very
// bytes the server signed.
bool MutualAuthentication(const Bytes& root) {
    Bytes challenge(16);
    RAND_bytes(challenge.data(), static_cast<int>(challenge.size()));
    unsigned char random[16];
    int randomLength = sizeof random;
    unsigned char signature[128];
    unsigned signatureLength = sizeof signature;
    char certId[64];
    int certIdLength = sizeof certId;
    const int answered =
        vkVerifyClient(challenge.data(), static_cast<int>(challenge.size()), random, &randomLength,
                       signature, &signatureLength, certId, &certIdLength, kPin, 8);
    if (!Report("answer the server's challenge", answered)) return false;
    // Cut to the returned length, since bytes beyond it would become part of what the server
    // signs.
    const Bytes clientRandom(random, random + randomLength);
    const Bytes serverSignature = ServerSigns(clientRandom);
    const Bytes serverCert = ReadFile(Fixture("server1s.cer"));
    return Report("check the server's certificate and signature",
                  vkVerifyServer(root.data(), static_cast<int>(root.size()), serverCert.data(),
                                 static_cast<int>(serverCert.size()), nullptr, clientRandom.data(),
                                 static_cast<int>(clientRandom.size()), serverSignature.data(),
                                 static_cast<int>(serverSignature.size())));
}

}  // namespace

void ShowReaders(const testbench::Bench& bench) {
    std::printf("\nReaders\n");
    for (const ReaderChoice& reader : kReaders) {
        // A slot without a type and index cannot be asked about through the library, so only its
        // name from the bench is printed.
        if (reader.readerType == 0) {
            std::printf("%s  (empty: reader type 200 counts only readers that hold a card)\n",
                        bench.ReaderName(reader.slot).c_str());
            continue;
        }
        int state = 0;
        const int rc = vkGetReaderState(reader.readerType, reader.readerIndex, &state);
        std::printf("%s  (reader type %d, index %d)\n", bench.ReaderName(reader.slot).c_str(),
                    reader.readerType, reader.readerIndex);
        std::printf("    state      : %d (result %d)\n", state, rc);
        ShowCard(reader.readerType, reader.readerIndex);
    }
    // The result is dropped, because this part only displays and has no say in whether the demo
    // succeeds.
    vkCloseCpuCard();
    std::printf("\nThe first card of the library's probe list\n");
    ShowProbedCard();
}

// Only a failed open returns early, as there is no card to close then. After that a failure clears
// ok, and the && chains skip the steps that follow.
bool RunHolderFlow() {
    std::printf("\nThe holder's card in the first plain reader\n");
    if (!Report("open the card", vkOpenCpuCard(VK_READER_PCSC, 1))) return false;
    // The 8 is the length of kPin and has to change with it, here and in MutualAuthentication.
    bool ok = Report("verify the PIN", vkVerifyPassWD(kPin, 8));
    char certId[64];
    int certIdLength = sizeof certId;
    ok = ok && Report("read the certificate ID", vkGetCertIDFromCard(certId, &certIdLength));
    if (ok) std::printf("    ID         : %.*s\n", certIdLength, certId);
    // Runs even after a failed PIN or ID step; the chain below then ignores the certificate
    // because ok is already false.
    const Bytes cert = UserCertificate();
    const Bytes root = ReadFile(Fixture("root.der"));
    ok = ok && !cert.empty() && SignAndVerify(cert, root) && ShowHolderItems() && SealAndOpen() &&
         MutualAuthentication(root);
    // Reached whether or not the steps above worked, so an opened card is not left open. Its
    // outcome is printed but does not change the flow's result.
    Report("close the card", vkCloseCpuCard());
    return ok;
}

}  // namespace demo
