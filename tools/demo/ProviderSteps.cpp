// SPDX-License-Identifier: Apache-2.0
// The provider library and its adapter on the holder's card: each step
// printed, signatures shown as the texts the libraries hand out.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "DemoSteps.h"
#include "TKVC.h"
#include "platform/TextCodePage.h"

namespace demo {
namespace {

constexpr char kPin[] = "12345678";

// Null, or text that does not convert, becomes an empty string, so callers can print the result
// untested; a HandedOut slot stays null until something is written to it.
std::string ToUtf8(const char* gbk) {
    std::string utf8;
    return gbk != nullptr && platform::GbkToUtf8(gbk, &utf8) ? utf8 : std::string();
}

// Text that does not convert is passed on unchanged. The envelope step compares with the very
// string it sealed, so its round trip can be judged either way.
std::string ToGbk(const std::string& utf8) {
    std::string gbk;
    return platform::Utf8ToGbk(utf8, &gbk) ? gbk : utf8;
}

// The library call runs while the arguments are evaluated, so rc is already its result. Only zero
// counts as success.
bool Step(const char* step, int rc, const char* errText, const std::string& detail = "") {
    if (rc == 0) {
        std::printf("  %-46s ok %s\n", step, detail.c_str());
    } else {
        std::printf("  %-46s FAILED (%d): %s\n", step, rc, ToUtf8(errText).c_str());
    }
    return rc == 0;
}

std::string Base64(const Bytes& bytes) {
    // Every three bytes begun take four symbols, and EVP_EncodeBlock adds a terminating zero that
    // its return value leaves out. Ten bytes need 4 * (12 / 3) + 1 = 17 places, of which resize
    // keeps 16.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The server's answer to the client random: its data and signature as PEM.
struct ServerAnswer {
    std::string dataPem;
    std::string signaturePem;
};

ServerAnswer AnswerFromServer(const std::string& clientRandomPem) {
    // The random number is signed as the text it arrived in, not decoded first. The same
    // characters go into dataPem, so data and signature cover the same bytes.
    const Bytes data(clientRandomPem.begin(), clientRandomPem.end());
    return {Base64(data), Base64(ServerSigns(data))};
}

// The blocks the adapter hands out, released when the flow is done: the
// adapter never releases them, the caller owns them.
class HandedOut {
  public:
    HandedOut() = default;
    ~HandedOut() {
        for (char* block : blocks_) std::free(block);
    }
    HandedOut(const HandedOut&) = delete;
    HandedOut& operator=(const HandedOut&) = delete;

    // A fresh place for one block pointer (null until the adapter writes it).
    char** Slot() { return &blocks_.emplace_back(nullptr); }

  private:
    // A vector would move its elements as it grows and leave the pointers from earlier Slot calls
    // dangling.
    std::deque<char*> blocks_;  // places never move
};

const std::string kEnvelopeText = "申报数据: 2026年第四季度";

bool ProviderSignAndVerify(char* errText) {
    char signature[300] = {};
    unsigned length = sizeof signature - 1;
    if (!Step("TKVSignData", TKVSignData("declaration", signature, &length, errText), errText)) {
        return false;
    }
    std::printf("    signature text (%u symbols): %.*s\n", length, static_cast<int>(length),
                signature);
    // The same eleven characters as the string given to TKVVerifySignData, without its terminating
    // zero: change one and the other must follow, or the signature no longer fits. The card's own
    // signature is only printed, not verified here.
    const Bytes data = {'d', 'e', 'c', 'l', 'a', 'r', 'a', 't', 'i', 'o', 'n'};
    const std::string serverSignature = Base64(ServerSigns(data));
    return Step("TKVVerifySignData (server's signature)",
                TKVVerifySignData("declaration", serverSignature.c_str(), errText), errText);
}

bool ProviderMutualAuthentication(char* errText) {
    char signature[300] = {};
    unsigned length = sizeof signature - 1;
    char clientRandom[32] = {};
    const std::string challenge = Base64({'c', 'h', 'a', 'l', 'l', 'e', 'n', 'g', 'e', '!'});
    if (!Step("TKVCLientSignData",
              TKVCLientSignData(challenge.c_str(), signature, &length, clientRandom, errText),
              errText)) {
        return false;
    }
    std::printf("    signature text (%u symbols): %.*s\n", length, static_cast<int>(length),
                signature);
    std::printf("    client random: %s\n", clientRandom);
    const ServerAnswer answer = AnswerFromServer(clientRandom);
    return Step(
        "TKVClientVerify",
        TKVClientVerify(answer.dataPem.c_str(), answer.signaturePem.c_str(), nullptr, errText),
        errText);
}

bool ProviderHolderFields(char* errText) {
    bool ok = true;
    for (const unsigned index : {2u, 3u, 13u}) {
        char value[200] = {};
        // The call has its own statement because the order of evaluating arguments is unspecified:
        // ToUtf8(value) might otherwise read the array before it is filled.
        const int rc = TKVGetUnitInfo(value, sizeof value, index, errText);
        // Step stands to the left of ok, so one field that fails does not keep the later ones from
        // being read.
        ok =
            Step(("TKVGetUnitInfo " + std::to_string(index)).c_str(), rc, errText, ToUtf8(value)) &&
            ok;
    }
    char icCode[13] = {};
    const int rc = TKVGetICCode(icCode, errText);
    return Step("TKVGetICCode", rc, errText, icCode) && ok;
}

bool ProviderEnvelope(char* errText) {
    char pem[1000] = {};
    unsigned pemLength = sizeof pem;
    const std::string text = ToGbk(kEnvelopeText);
    const int sealed = TKVSealEnvelope(text.c_str(), pem, &pemLength, errText);
    if (!Step("TKVSealEnvelope", sealed, errText, std::to_string(pemLength) + " PEM characters")) {
        return false;
    }
    char plain[500] = {};
    unsigned plainLength = sizeof plain - 1;
    const int rc = TKVOpenEnvelope(pem, plain, &plainLength, errText);
    // Success also needs the opened text to equal the sealed one byte for byte, compared in the
    // code page it was sealed in. A mismatch shows only in the returned false, since Step has by
    // then printed its line.
    return Step("TKVOpenEnvelope", rc, errText, ToUtf8(plain)) && std::string(plain) == text;
}

}  // namespace

// Stops at once if the card cannot be opened. After that the first failure skips the remaining
// checks, but the key state call and the close still run, and the close counts towards the result.
bool RunProviderFlow() {
    std::printf("\nThe same card through the provider library TKV\n");
    char errText[TKV_ERR_TEXT_MAX] = {};
    if (!Step("TKVInitCard", TKVInitCard(errText), errText)) return false;
    bool ok = Step("TKVVerifyPassword", TKVVerifyPassword(kPin, errText), errText);
    ok = ok && ProviderSignAndVerify(errText) && ProviderMutualAuthentication(errText) &&
         ProviderHolderFields(errText) && ProviderEnvelope(errText);
    int keyState = 0;
    // This code is printed for information and does not touch ok.
    const int unsupported = TKVGetKeyStateEX(&keyState, errText);
    std::printf("  %-46s %d: %s\n", "TKVGetKeyStateEX", unsupported, ToUtf8(errText).c_str());
    return Step("TKVCloseCard", TKVCloseCard(errText), errText) && ok;
}

// Takes a new slot for each block, since reusing one would overwrite the only pointer to an
// earlier block and HandedOut could no longer free it.
bool RunAdapterFlow() {
    std::printf("\nThe same card through the adapter TKVC (blocks it hands out)\n");
    HandedOut blocks;  // the caller owns what the adapter hands out
    char** err = blocks.Slot();
    if (!Step("TKVInitCardNet", TKVInitCardNet(err), *err)) return false;
    err = blocks.Slot();
    bool ok = Step("TKVVerifyPasswordNet", TKVVerifyPasswordNet(kPin, err), *err);
    char** signature = blocks.Slot();
    unsigned length = 0;
    err = blocks.Slot();
    ok = ok && Step("TKVSignDataNet", TKVSignDataNet("declaration", signature, &length, err), *err);
    if (ok) std::printf("    signature text (%u symbols): %s\n", length, *signature);
    char** value = blocks.Slot();
    err = blocks.Slot();
    // Called ahead of Step so that *err and *value are read after the adapter had its chance to
    // set them. It runs even when an earlier step failed.
    const int unit = TKVGetUnitInfoNet(2, value, err);
    ok = Step("TKVGetUnitInfoNet 2", unit, *err, ToUtf8(*value)) && ok;
    err = blocks.Slot();
    // The outcome of index 14 is shown but not counted in ok.
    const int refused = TKVGetUnitInfoNet(14, blocks.Slot(), err);
    std::printf("  %-46s %d: %s\n", "TKVGetUnitInfoNet 14", refused, ToUtf8(*err).c_str());
    char** pem = blocks.Slot();
    unsigned pemCapacity = 1000;
    const std::string text = ToGbk(kEnvelopeText);
    err = blocks.Slot();
    ok = ok &&
         Step("TKVSealEnvelopeNet", TKVSealEnvelopeNet(text.c_str(), pem, &pemCapacity, err), *err);
    // Without a sealed envelope *pem may still be null, so opening is tried only after every step
    // so far has worked.
    if (ok) {
        char** plain = blocks.Slot();
        unsigned plainCapacity = 500;
        err = blocks.Slot();
        const int opened = TKVOpenEnvelopeNet(*pem, plain, &plainCapacity, err);
        ok = Step("TKVOpenEnvelopeNet", opened, *err, ToUtf8(*plain));
    }
    err = blocks.Slot();
    return Step("TKVCloseCardNet", TKVCloseCardNet(err), *err) && ok;
}

}  // namespace demo
