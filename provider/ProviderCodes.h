// SPDX-License-Identifier: Apache-2.0
// Result codes of the provider library and of its signature text encoders.
#pragma once

namespace tkv {

inline constexpr int kOk = 0;
inline constexpr int kAllocationTooSmall = 54010;
inline constexpr int kBadArgument = 54020;
inline constexpr int kCertificateNotOpened = 54050;
inline constexpr int kCardNotOpened = 54060;
inline constexpr int kConfigValueEmpty = 54080;
inline constexpr int kNotSupported = 54090;
inline constexpr int kPemDecodeFailed = 54100;
inline constexpr int kPemEncodeFailed = 54110;
inline constexpr int kPinNotVerified = 54120;
inline constexpr int kPinLengthWrong = 54130;

// A certificate file whose DER element does not fit in the bytes read: the
// card access library's own answer to a certificate that does not fit its
// length ("输入数据有误", its kCardBadArgument).
inline constexpr int kCertificateDoesNotFit = 51050;

inline constexpr int kEncoderBadArgument = -1;
inline constexpr int kEncoderBufferTooSmall = -2;

}  // namespace tkv
