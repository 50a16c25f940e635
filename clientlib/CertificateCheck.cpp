// SPDX-License-Identifier: Apache-2.0
#include "CertificateCheck.h"

#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "DerCertificate.h"
#include "OpenSslPointers.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "security/TrustAnchor.h"

namespace client {
namespace {

// Judges a certificate against a single root that is read from disk again on each call.
// CheckCertificate parses both, fixes the moment to check at, and then tests in a set order:
// readable input and a fit root, the issuer, the signature, the certificate's period and last the
// root's. The first fault found decides the status, so reordering the tests changes what callers
// are told.
constexpr char kRootVariable[] = "VESKA_CLIENT_ROOT";
constexpr char kRootFileName[] = "root.der";
constexpr std::size_t kTimeDigits = 14;

// At most kMaxCertificateLength bytes; empty when the file does not open or
// is longer.
std::vector<std::uint8_t> ReadRootFile(const std::string& path) {
    // The one extra byte reveals a file that is too long: a read of kMaxCertificateLength + 1
    // bytes is refused, one of exactly kMaxCertificateLength is kept.
    std::vector<std::uint8_t> bytes(kMaxCertificateLength + 1);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read > kMaxCertificateLength) return {};
    bytes.resize(read);
    return bytes;
}

X509Ptr LoadRoot() {
    const std::vector<std::uint8_t> bytes = ReadRootFile(RootCertificatePath());
    return ParseCertificate(bytes.data(), bytes.size());
}

bool IsTimeText(const char* text) {
    if (std::strlen(text) != kTimeDigits) return false;
    for (std::size_t i = 0; i < kTimeDigits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The moment to check at: now, or the 14 digits of atTime (which must name a
// real date and time).
Asn1TimePtr ReferenceTime(const char* atTime) {
    if (atTime == nullptr || *atTime == '\0') {
        return Asn1TimePtr(ASN1_TIME_set(nullptr, std::time(nullptr)));
    }
    if (!IsTimeText(atTime)) return nullptr;
    // The Z marks UTC, as in 20240229120000Z. IsTimeText looks at digits only, so month 13 gets
    // this far and is refused by the calls below.
    const std::string generalized = std::string(atTime) + "Z";
    Asn1TimePtr time(ASN1_TIME_new());
    if (time == nullptr || ASN1_GENERALIZEDTIME_set_string(time.get(), generalized.c_str()) != 1 ||
        ASN1_TIME_check(time.get()) != 1) {
        return nullptr;
    }
    return time;
}

// The period as X.509 chain verification reads it: notBefore belongs to it,
// notAfter is past it.
int ValidityAt(X509* certificate, const ASN1_TIME* at) {
    const int afterStart = ASN1_TIME_compare(at, X509_get0_notBefore(certificate));
    const int beforeEnd = ASN1_TIME_compare(at, X509_get0_notAfter(certificate));
    // ASN1_TIME_compare returns -2 on error. This must be tested first, or an error would pass for
    // "not yet valid" below.
    if (afterStart == -2 || beforeEnd == -2) return kCertUnreadable;
    if (afterStart < 0) return kCertNotYetValid;
    if (beforeEnd >= 0) return kCertExpired;
    return kCertValid;
}

}  // namespace

std::string RootCertificatePath() {
    std::string configured = platform::AbsolutePathFromEnvironment(kRootVariable);
    // A configured path wins; without one, root.der in the system directory is used.
    if (!configured.empty()) return configured;
    return platform::SystemDirectory() + "/" + kRootFileName;
}

int CheckCertificate(const std::uint8_t* cert, std::size_t length, const char* atTime) {
    const X509Ptr certificate = ParseCertificate(cert, length);
    const X509Ptr root = LoadRoot();
    const Asn1TimePtr at = ReferenceTime(atTime);
    if (certificate == nullptr || root == nullptr || at == nullptr ||
        vk::HasUnknownCriticalExtension(certificate.get()) ||
        vk::TrustAnchorFault(root.get()) != vk::AnchorFault::kNone) {
        return kCertUnreadable;
    }
    // X509_check_issued compares names and extensions but not the signature value, so X509_verify
    // is still needed below.
    if (X509_check_issued(root.get(), certificate.get()) != X509_V_OK) return kCertOtherIssuer;
    EVP_PKEY* rootKey = X509_get0_pubkey(root.get());
    if (rootKey == nullptr) return kCertUnreadable;
    if (X509_verify(certificate.get(), rootKey) != 1) return kCertTampered;
    if (int status = ValidityAt(certificate.get(), at.get()); status != kCertValid) return status;
    // The root stands for the chain only while it is valid itself.
    return ValidityAt(root.get(), at.get());
}

}  // namespace client
