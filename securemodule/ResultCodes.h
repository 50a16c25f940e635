// SPDX-License-Identifier: Apache-2.0
// The results of the secure module's exports: the same code means the same
// kind of failure in every export.
#pragma once

namespace mirex {

enum Result : int {
    kOk = 0,
    kMissingArgument = 10,  // also: no card open, empty data, stored PIN of the wrong length
    kNoClientBuild = 30,
    kPortNoCard = 50,
    kPortOpenFailed = 60,
    kPortInvalid = 70,
    kPortLibrary = 80,
    kPortOther = 100,
    kBufferTooSmall = 110,
    kCardInfoFailed = 120,
    kServerCertificateMissing = 130,
    kSignFailed = 140,
    kPemEncodeFailed = 150,
    kPemDecodeFailed = 160,
    kPublicKeyFailed = 170,
    kSignatureInvalid = 180,
    kPinLocked = 190,
    kPinWrong = 200,
    kSignCertificateFailed = 210,
    kCertificateFieldFailed = 220,
    kNoCardOpen = 230,
    kRandomFailed = 240,
    kCertificateRejected = 250,
    kChangePinFailed = 260,
    kCertificateStatusUnknown = 270,
};

}  // namespace mirex
