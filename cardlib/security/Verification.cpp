// SPDX-License-Identifier: Apache-2.0
#include "security/Verification.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/Clock.h"
#include "platform/DerHeader.h"
#include "security/Digest.h"
#include "security/IssuerCheck.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

// Checks certificates and RSA signatures and reports the outcome as a result code.
// VerifyCertSignature takes the signature path: it reads the issuer's key, SplitCert cuts the
// certificate into signed part and signature, VerifyData hashes the signed part, VerifyHash
// compares the opened signature with a block built here, and CheckIssuedBy decides last.
// CheckCertValidity and CheckRootValidity take a separate path through ValidityAt, which fetches
// both dates with GetCertTime and compares them as text. Neither path calls the other, so a caller
// that wants signature and period checked must run both. Nothing is kept between calls.
constexpr std::uint32_t kTbsCapacity = 2000;
constexpr std::uint32_t kSignatureCapacity = 200;
constexpr std::uint32_t kKeyCapacity = 200;
constexpr std::size_t kTimeLength = 14;
constexpr std::size_t kCenturyLength = 2;
// 14 - 2 = 12: the same text without its two century digits.
constexpr std::size_t kUtcTimeLength = kTimeLength - kCenturyLength;
// RFC 5280: UTCTime years 50 to 99 are 1950 to 1999, 00 to 49 2000 to 2049.
constexpr char kFirstDigitOfLastCentury = '5';
constexpr int kNotBeforeItem = 21;
constexpr int kNotAfterItem = 22;
// snprintf cuts the text to the capacity and ends it with a NUL, which the strcmp calls in
// ValidityAt need.
void CurrentUtcTime(char* text, std::size_t capacity) {
    std::snprintf(text, capacity, "%s", platform::UtcTimeDigits(platform::UtcNow()).c_str());
}

// The number written by the count digits at text.
int DigitsValue(const char* text, int count) {
    // The characters must already be known to be digits. "12" gives 0 * 10 + 1 = 1, then 1 * 10 +
    // 2 = 12; the callers pass at most 4 digits, so the value cannot overflow.
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// YYYYMMDDHHMMSS naming a moment of the calendar: a month of 1 to 12, a day
// the month has (29 February in leap years only), hours up to 23, minutes
// and seconds up to 59. X.509 chain verification refuses any other time
// text as a format error, so verification must too.
bool IsCalendarTime(const char* time) {
    // This comes before any DigitsValue call, which would turn other characters into numbers
    // without complaint. Exactly 14 characters are read, as the text need not end in a NUL.
    for (std::size_t i = 0; i < kTimeLength; ++i) {
        if (time[i] < '0' || time[i] > '9') return false;
    }
    static constexpr int kDaysOfMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = DigitsValue(time, 4);
    const int month = DigitsValue(time + 4, 2);
    // Month 00 or 13 has to be refused before the table lookup, which would otherwise index
    // outside its 12 entries.
    if (month < 1 || month > 12) return false;
    // February 2024 gives 28 + 1 = 29 days, February 2023 gives 28.
    const int days = kDaysOfMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    const int day = DigitsValue(time + 6, 2);
    return day >= 1 && day <= days && DigitsValue(time + 8, 2) <= 23 &&
           DigitsValue(time + 10, 2) <= 59 && DigitsValue(time + 12, 2) <= 59;
}

}  // namespace

// Any mode other than kDerWholeSize gives the content length. The bytes 30 03 02 01 05 have a
// whole size of 5 and a content length of 3. In content mode 0 can also mean an element with empty
// content, so the callers here test the whole size.
std::uint32_t DerLength(const std::uint8_t* element, std::uint32_t available, int mode) {
    platform::DerHeader header;
    if (element == nullptr || !platform::ReadDerHeader(element, available, &header)) return 0;
    return mode == kDerWholeSize ? header.headerSize + header.contentLength : header.contentLength;
}

namespace {

constexpr std::uint8_t kSequenceTag = 0x30;
constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kBitStringTag = 0x03;
constexpr std::uint8_t kVersionTag = 0xA0;

// One DER element inside a parent's content: where it starts and its whole size.
struct DerElement {
    // Points into the caller's buffer and owns nothing, so the element can be used only while
    // those bytes stay in place.
    const std::uint8_t* start = nullptr;
    std::uint32_t size = 0;
    platform::DerHeader header;
};

// The element at *position with the given tag; *position and *left move past it.
bool TakeElement(const std::uint8_t** position, std::uint32_t* left, std::uint8_t tag,
                 DerElement* element) {
    // The test for *left == 0 comes first so that the tag byte is not read behind the end. On
    // failure *position and *left stay as they were.
    if (*left == 0 || **position != tag ||
        !platform::ReadDerHeader(*position, *left, &element->header)) {
        return false;
    }
    element->start = *position;
    // An element that does not fit in *left bytes has been refused above, so the subtraction below
    // cannot wrap: with 20 bytes left, a header of 2 and content of 3 leave 15.
    element->size = element->header.headerSize + element->header.contentLength;
    *position += element->size;
    *left -= element->size;
    return true;
}

// The signature algorithm that tbsCertificate names (its third element, the
// second when the version is left out).
bool SignedAlgorithm(const DerElement& tbs, DerElement* algorithm) {
    // The walk starts behind the header of tbsCertificate and is bounded by its content, not by
    // the whole certificate.
    const std::uint8_t* position = tbs.start + tbs.header.headerSize;
    std::uint32_t left = tbs.header.contentLength;
    DerElement skipped;
    // The version may be missing, so another tag here is no error; a version tag on a malformed
    // element is.
    if (left > 0 && *position == kVersionTag &&
        !TakeElement(&position, &left, kVersionTag, &skipped)) {
        return false;
    }
    // The serial number must be taken first, because that moves the position on to the algorithm.
    return TakeElement(&position, &left, kIntegerTag, &skipped) &&
           TakeElement(&position, &left, kSequenceTag, algorithm);
}

// Compares the whole encodings, headers included, so two spellings of the same algorithm count as
// different. The sizes are compared first, which keeps memcmp inside both elements.
bool SameElement(const DerElement& a, const DerElement& b) {
    return a.size == b.size && std::memcmp(a.start, b.start, a.size) == 0;
}

}  // namespace

int SplitCert(const std::uint8_t* cert, std::uint32_t certLength, std::uint8_t* tbs,
              std::uint32_t* tbsLength, std::uint8_t* signature, std::uint32_t* signatureLength) {
    // Both lengths are in/out: the capacity on entry, the bytes written on success.
    if (cert == nullptr || tbs == nullptr || tbsLength == nullptr || signature == nullptr ||
        signatureLength == nullptr || *tbsLength == 0) {
        return err::kCardBadArgument;
    }
    const std::uint8_t* position = cert;
    std::uint32_t left = certLength;
    DerElement outer;
    if (!TakeElement(&position, &left, kSequenceTag, &outer)) return err::kCardBadArgument;
    // certLength may be larger than the certificate itself; from here on the walk is held to the
    // content of the outer SEQUENCE.
    position = outer.start + outer.header.headerSize;
    left = outer.header.contentLength;
    DerElement tbsElement;
    DerElement algorithm;
    DerElement bits;
    // The certificate is the three elements and nothing behind them.
    if (!TakeElement(&position, &left, kSequenceTag, &tbsElement) ||
        !TakeElement(&position, &left, kSequenceTag, &algorithm) ||
        !TakeElement(&position, &left, kBitStringTag, &bits) || left != 0 ||
        bits.header.contentLength == 0) {
        return err::kCardBadArgument;
    }
    if (*tbsLength < tbsElement.size) return err::kCardBadArgument;
    // Outside the signed part nothing may differ from what was signed: the
    // outer algorithm is the one tbsCertificate names, and the signature is
    // whole bytes (no unused bits).
    DerElement signedAlgorithm;
    if (!SignedAlgorithm(tbsElement, &signedAlgorithm)) return err::kCardBadArgument;
    // The first content byte of a BIT STRING counts its unused bits. The content was found not to
    // be empty above, so reading that byte stays in bounds.
    const std::uint8_t* bitsContent = bits.start + bits.header.headerSize;
    if (!SameElement(algorithm, signedAlgorithm) || bitsContent[0] != 0) {
        return err::kSignatureMismatch;
    }
    // The count of unused bits is not part of the signature: 129 content bytes hold 128 signature
    // bytes.
    const std::uint32_t count = bits.header.contentLength - 1;
    if (*signatureLength < count) return err::kCardBadArgument;
    // The copies come after the last check, so a refused certificate leaves both buffers and both
    // lengths untouched.
    std::memcpy(tbs, tbsElement.start, tbsElement.size);
    *tbsLength = tbsElement.size;
    std::memcpy(signature, bitsContent + 1, count);
    *signatureLength = count;
    return err::kOk;
}

int VerifyHash(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* digest, std::uint32_t digestLength,
               const std::uint8_t* signature, std::uint32_t signatureLength) {
    if (modulus == nullptr || digest == nullptr || signature == nullptr || modulusLength == 0 ||
        signatureLength == 0 || digestLength != kSha1Length) {
        return err::kCardBadArgument;
    }
    std::uint8_t digestInfo[kDigestInfoLength];
    std::uint32_t digestInfoLength = sizeof digestInfo;
    if (BuildDigestInfo(0, digest, digestInfo, &digestInfoLength) != 0)
        return err::kDerEncodeFailed;
    // The block a correct signature must open to is built here and compared as a whole. The
    // recovered block is therefore not parsed, and no variation in its padding can be accepted.
    std::uint8_t expected[kRsaBlockLength];
    std::uint32_t expectedLength = sizeof expected;
    if (PadSignatureBlock(digestInfo, digestInfoLength, kRsaBlockLength, expected,
                          &expectedLength) != 0) {
        return err::kPkcsEncodeFailed;
    }
    // IsFullLengthModulus and IsBelowModulus take no lengths, so both sizes must be settled before
    // either is called.
    if (modulusLength != kRsaBlockLength || signatureLength != kRsaBlockLength ||
        !IsFullLengthModulus(modulus)) {
        return err::kCardBadArgument;
    }
    // A value at or above the modulus is no signature under it (s + n would
    // otherwise open like s).
    if (!IsBelowModulus(signature, modulus)) return err::kSignatureMismatch;
    std::uint8_t recovered[200];
    // A failure of the operation itself is passed on with its own code, so the caller can tell it
    // from a signature that does not match.
    if (int rc = client.RsaPublicOperation(modulus, modulusLength, kPublicExponent,
                                           sizeof kPublicExponent, signature, signatureLength,
                                           recovered, sizeof recovered);
        rc != err::kOk) {
        return rc;
    }
    // CRYPTO_memcmp covers the full block, padding included, and its running time does not depend
    // on where the blocks differ.
    return CRYPTO_memcmp(expected, recovered, kRsaBlockLength) == 0 ? err::kOk
                                                                    : err::kSignatureMismatch;
}

int VerifyData(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* data, std::uint32_t dataLength, const std::uint8_t* signature,
               std::uint32_t signatureLength) {
    if (modulus == nullptr || modulusLength != kRsaBlockLength || data == nullptr ||
        signature == nullptr || dataLength == 0 || signatureLength == 0) {
        return err::kCardBadArgument;
    }
    std::uint8_t digest[kSha1Length];
    std::uint32_t digestLength = sizeof digest;
    // VerifyHash accepts a digest of SHA-1 length and nothing else, so the hash made here has to
    // stay in step with it.
    if (Sha1(data, dataLength, digest, &digestLength) != 0) return err::kDigestFailed;
    return VerifyHash(client, modulus, kRsaBlockLength, digest, digestLength, signature,
                      signatureLength);
}

int PublicKeyOfCertificate(ClientLibrary& client, const std::uint8_t* cert,
                           std::uint32_t certLength, std::uint8_t* key, std::uint32_t* keyLength) {
    // The client library gets the pointer without a length, so the bound has to be tested here: a
    // header that claims 900 bytes in a 500-byte buffer yields 0 and is refused.
    if (cert == nullptr || DerLength(cert, certLength, kDerWholeSize) == 0) {
        return err::kCardBadArgument;
    }
    return client.PublicKey(cert, key, keyLength);
}

int VerifyCertSignature(ClientLibrary& client, const std::uint8_t* issuerCert,
                        std::uint32_t issuerCertLength, const std::uint8_t* cert,
                        std::uint32_t certLength) {
    if (issuerCert == nullptr || cert == nullptr || issuerCertLength == 0 || certLength == 0) {
        return err::kCardBadArgument;
    }
    std::uint8_t key[kKeyCapacity];
    std::uint32_t keyLength = sizeof key;
    if (int rc = PublicKeyOfCertificate(client, issuerCert, issuerCertLength, key, &keyLength);
        rc != err::kOk) {
        return rc;
    }
    // These capacities limit what can be verified: SplitCert refuses a signed part above 2000
    // bytes or a signature above 200 with kCardBadArgument.
    std::uint8_t tbs[kTbsCapacity];
    std::uint32_t tbsLength = sizeof tbs;
    std::uint8_t signature[kSignatureCapacity];
    std::uint32_t signatureLength = sizeof signature;
    if (int rc = SplitCert(cert, certLength, tbs, &tbsLength, signature, &signatureLength);
        rc != err::kOk) {
        return rc;
    }
    if (int rc = VerifyData(client, key, keyLength, tbs, tbsLength, signature, signatureLength);
        rc != err::kOk) {
        return rc;
    }
    // A matching signature value is not enough: the certificate must also
    // name this issuer and use the one algorithm checked above.
    return CheckIssuedBy(issuerCert, DerLength(issuerCert, issuerCertLength, kDerWholeSize), cert,
                         DerLength(cert, certLength, kDerWholeSize));
}

bool FourDigitYearTime(const char* value, std::uint32_t length, char* out) {
    if (length == kTimeLength) {
        std::memcpy(out, value, length);
        return true;
    }
    if (length != kUtcTimeLength) return false;
    // The first digit alone settles the century: "491231235959" starts below '5' and becomes
    // 20491231235959, "500101000000" becomes 19500101000000. Characters that are not digits pass
    // here and are left to IsCalendarTime.
    const bool lastCentury = value[0] >= kFirstDigitOfLastCentury;
    std::memcpy(out, lastCentury ? "19" : "20", kCenturyLength);
    std::memcpy(out + kCenturyLength, value, length);
    return true;
}

int GetCertTime(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                char* out, int itemId) {
    if (cert == nullptr || certLength == 0 || out == nullptr) return err::kCardBadArgument;
    char value[256] = {};
    std::uint32_t length = sizeof value;
    if (int rc = client.CertificateItem(cert, certLength, itemId, value, &length); rc != err::kOk) {
        return rc;
    }
    // IsCalendarTime may read out only after FourDigitYearTime has filled it. When the calendar
    // check fails, out already holds the refused text, so callers must go by the result code.
    return FourDigitYearTime(value, length, out) && IsCalendarTime(out) ? err::kOk : err::kCertTime;
}

namespace {

// The certificate's period at atTime: notBefore belongs to it, notAfter
// belongs to it when lastSecondIncluded.
int ValidityAt(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
               const char* atTime, bool lastSecondIncluded) {
    if (cert == nullptr || certLength == 0) return err::kCardBadArgument;
    if (DerLength(cert, certLength, kDerWholeSize) == 0) return err::kCardBadArgument;
    // GetCertTime writes 14 characters and no NUL; the zeros behind them end the strings for
    // strcmp.
    char notBefore[20] = {};
    char notAfter[20] = {};
    if (GetCertTime(client, cert, certLength, notBefore, kNotBeforeItem) != err::kOk ||
        GetCertTime(client, cert, certLength, notAfter, kNotAfterItem) != err::kOk) {
        return err::kCertInfo;
    }
    char now[32] = {};
    if (atTime != nullptr && *atTime != '\0') {
        // The text is not checked here; the comparisons below need the 14 digits that the caller
        // promises.
        std::snprintf(now, sizeof now, "%s", atTime);
    } else {
        CurrentUtcTime(now, sizeof now);
    }
    // With fixed-width digits, largest unit first, text order is time order: 20240301000000 is
    // later than 20240229120000 because the sixth digit, 3, is above 2.
    if (std::strcmp(now, notBefore) < 0) return err::kCertNotYetValid;
    const int afterEnd = std::strcmp(now, notAfter);
    if (afterEnd > 0 || (afterEnd == 0 && !lastSecondIncluded)) return err::kCertExpired;
    return err::kOk;
}

}  // namespace

int CheckCertValidity(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                      const char* atTime) {
    return ValidityAt(client, cert, certLength, atTime, true);
}

int CheckRootValidity(ClientLibrary& client, const std::uint8_t* root, std::uint32_t rootLength,
                      const char* atTime) {
    // With notAfter 20301231235959 a root still passes at 20301231235958 and is expired at
    // 20301231235959, a moment that CheckCertValidity accepts.
    return ValidityAt(client, root, rootLength, atTime, false);
}

}  // namespace vk
