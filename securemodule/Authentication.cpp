// SPDX-License-Identifier: Apache-2.0
// The identity authentication with a server (steps 1 and 3; step 2 is the
// server's) and the verification of signed texts.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CertificateWalk.h"
#include "ClientBinding.h"
#include "ClientCalls.h"
#include "ExportDefinition.h"
#include "MirexSecure.h"
#include "ModuleState.h"
#include "ResultCodes.h"
#include "platform/DynamicLibrary.h"

namespace mirex {
namespace {

constexpr char kDefaultServerCertificate[] = "server1s.cer";
constexpr std::size_t kMaxFileNameLength = 255;
// The random number the client draws for the server to sign.
constexpr int kRandomLength = 10;

using Bytes = std::vector<std::uint8_t>;

// True when the name can only mean a file of the system directory itself:
// no absolute name (nor a drive), no folder, no parent folder.
bool IsPlainFileName(const std::string& name) {
    return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
           !std::filesystem::path(name).has_root_path();
}

// The server certificate file of the system directory: at most
// kCertificateSize bytes; a file that holds more is no certificate of ours.
// A name that could reach outside that folder opens nothing.
bool ReadServerCertificate(const char* fileName, Bytes* certificate) {
    const std::string name =
        fileName != nullptr && *fileName != '\0' ? fileName : kDefaultServerCertificate;
    if (name.size() > kMaxFileNameLength || !IsPlainFileName(name)) return false;
    std::ifstream file(std::filesystem::path(platform::SystemDirectory()) / name, std::ios::binary);
    if (!file) return false;
    certificate->assign(kCertificateSize + 1, 0);
    file.read(reinterpret_cast<char*>(certificate->data()),
              static_cast<std::streamsize>(certificate->size()));
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count == 0 || count > kCertificateSize) return false;
    certificate->resize(count);
    return true;
}

bool ReadServerCertificateOrSay(const char* fileName, Bytes* certificate) {
    if (ReadServerCertificate(fileName, certificate)) return true;
    WriteMessage("打开服务器证书失败");
    return false;
}

int DrawRandom(Bytes* random, char* randomText, unsigned randomSize) {
    random->assign(kRandomLength, 0);
    int length = kRandomLength;
    if (Client().getRanum(ClientHandle(), random->data(), &length) != 0) {
        WriteMessage("生成随机数失败");
        return kRandomFailed;
    }
    std::string pem;
    if (!EncodePem(random->data(), static_cast<std::size_t>(length), &pem)) {
        WriteMessage("DER TO PEM错误");
        return kPemEncodeFailed;
    }
    return CopyIfFits(pem, randomText, randomSize) ? kOk : kPemEncodeFailed;
}

int FirstStep(const char* serverData, char* sigText, unsigned sigSize, char* randomText,
              unsigned randomSize, char* idText, unsigned idSize) {
    if (!CardIsOpen()) {
        WriteMessage("未打开卡");
        return kNoCardOpen;
    }
    if (serverData == nullptr || sigText == nullptr || randomText == nullptr || idText == nullptr) {
        return kMissingArgument;
    }
    Bytes random;
    int rc = DrawRandom(&random, randomText, randomSize);
    if (rc != kOk) return rc;
    Bytes data;
    if (!DecodePem(serverData, kWorkSize, &data)) {
        WriteMessage("解PEM错误");
        return kPemDecodeFailed;
    }
    std::string signature;
    rc = SignWithStoredPin(data.data(), data.size(), &signature);
    if (rc != kOk) return rc;
    if (!CopyIfFits(signature, sigText, sigSize)) return kBufferTooSmall;
    rc = FillCertificateId(idText, idSize);
    if (rc != kOk) return rc;
    WriteMessage("数字签名、生成随机数、取证书号成功");
    return kOk;
}

// The public key of the certificate and the check of the signature over the
// data with it: 0, 170 (with the message given), 180 (likewise).
int CheckSignature(const Bytes& certificate, const Bytes& data, const Bytes& signature,
                   const char* keyFailure, const char* signatureFailure) {
    std::uint8_t key[kWorkSize] = {};
    int keyLength = kWorkSize;
    // The card client takes the key without a length: a certificate that
    // does not fit in the bytes read is refused first.
    if (CheckedCertificateSize(certificate.data(), certificate.size()) == 0 ||
        Client().getUsrPubKey(certificate.data(), key, &keyLength) != 0) {
        WriteMessage(keyFailure);
        return kPublicKeyFailed;
    }
    if (Client().verifyProc(ClientHandle(), CPUCARD_ALG_SHA1_RSA_VERIFY, key, keyLength,
                            data.data(), static_cast<int>(data.size()), signature.data(),
                            static_cast<int>(signature.size())) != 0) {
        WriteMessage(signatureFailure);
        return kSignatureInvalid;
    }
    return kOk;
}

int ThirdStep(const char* randomText, const char* serverSig, const char* certFile) {
    if (!CardIsOpen()) {
        WriteMessage("未打开卡");
        return kNoCardOpen;
    }
    if (randomText == nullptr || serverSig == nullptr) return kMissingArgument;
    Bytes certificate;
    if (!ReadServerCertificateOrSay(certFile, &certificate)) return kServerCertificateMissing;
    if (Client().getCertVerified(ClientHandle(), static_cast<int>(certificate.size()),
                                 certificate.data(), "") != CPUCARD_CERT_VALID) {
        WriteMessage("CA根证书验证服务器证书失败");
        return kCertificateRejected;
    }
    Bytes random;
    if (!DecodePem(randomText, kWorkSize, &random)) {
        WriteMessage("解PEM错误");
        return kPemDecodeFailed;
    }
    Bytes signature;
    if (!DecodePem(serverSig, kWorkSize, &signature)) {
        WriteMessage("签名数据解PEM错误");
        return kPemDecodeFailed;
    }
    const int rc = CheckSignature(certificate, random, signature, "取服务器证书公钥失败",
                                  "验证服务器对本地随机数签名失败");
    if (rc != kOk) return rc;
    WriteMessage("读取CA根证书,服务器证书,验证服务器的数字签名成功");
    return kOk;
}

// The message of a certificate status other than 0.
const char* StatusMessage(int status) {
    switch (status) {
        case CPUCARD_CERT_INVALID:
            return "证书验证失败";
        case CPUCARD_CERT_TAMPERED:
            return "证书被篡改";
        case CPUCARD_CERT_NOT_YET:
            return "证书未见效";
        case CPUCARD_CERT_EXPIRED:
            return "证书失效";
        case CPUCARD_CERT_ABNORMAL:
            return "异常证书验证错误";
        default:
            return "证书，黑名单验证成功";
    }
}

bool IsKnownStatus(int status) {
    return status <= CPUCARD_CERT_INVALID && status >= CPUCARD_CERT_ABNORMAL;
}

int CertificateOfText(const char* certText, Bytes* certificate) {
    if (*certText == '\0') {
        return ReadServerCertificateOrSay(nullptr, certificate) ? kOk : kServerCertificateMissing;
    }
    if (!DecodePem(certText, kCertificateSize, certificate)) {
        WriteMessage("解用户证书PEM错误");
        return kPemDecodeFailed;
    }
    return kOk;
}

int Verify(const char* text, const char* sigText, const char* certText, const char* extra) {
    if (text == nullptr || sigText == nullptr || certText == nullptr) return kMissingArgument;
    if (!CardOpenOrSay()) return kMissingArgument;
    Bytes certificate;
    int rc = CertificateOfText(certText, &certificate);
    if (rc != kOk) return rc;
    const int status =
        Client().getCertVerified(ClientHandle(), static_cast<int>(certificate.size()),
                                 certificate.data(), extra == nullptr ? "" : extra);
    if (status != CPUCARD_CERT_VALID) {
        // A signature by a certificate that did not pass is no verified
        // signature: the status's message stays and the check ends here.
        WriteMessage(StatusMessage(status));
        return IsKnownStatus(status) ? kCertificateRejected : kCertificateStatusUnknown;
    }
    Bytes signature;
    if (!DecodePem(sigText, kWorkSize, &signature)) {
        WriteMessage("签名数据解PEM错误");
        return kPemDecodeFailed;
    }
    const Bytes data(text, text + std::strlen(text));
    rc = CheckSignature(certificate, data, signature, "取用户证书公钥失败", "验证正文数据签名失败");
    if (rc != kOk) return rc;
    WriteMessage("验证数据签名成功");
    return kOk;
}

}  // namespace
}  // namespace mirex

using namespace mirex;

extern "C" {

MIREX_EXPORT int MIREX_API IdentifyFirstStep(const char* serverData, char* sigText,
                                             unsigned sigSize, char* randomText,
                                             unsigned randomSize, char* idText, unsigned idSize) {
    return Guarded([&] {
        return FirstStep(serverData, sigText, sigSize, randomText, randomSize, idText, idSize);
    });
}

MIREX_EXPORT int MIREX_API IdentifyThirdStep(const char* randomText, const char* serverSig,
                                             const char* certFile) {
    return Guarded([&] { return ThirdStep(randomText, serverSig, certFile); });
}

MIREX_EXPORT int MIREX_API VerifyData(const char* text, const char* sigText, const char* certText,
                                      const char* extra) {
    return Guarded([&] { return Verify(text, sigText, certText, extra); });
}

}  // extern "C"
