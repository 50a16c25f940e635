// SPDX-License-Identifier: Apache-2.0
// Argument and current-card checks of the exports, with no card current.
// They run before any card or reader traffic, so no reader is needed here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vkVeskaApp.h"

namespace {

constexpr int kBadArgument = 53000;
constexpr int kCardNotOpen = 53130;
constexpr int kRaBadArgument = 53140;

struct FrameCase {
    std::string name;
    std::function<int()> call;
    int expected;
};

unsigned char bytes[256];
char text[256];
unsigned capacity = sizeof bytes;
unsigned zeroCapacity = 0;
int intCapacity = sizeof bytes;
int zeroIntCapacity = 0;
unsigned smallSignature = 127;
unsigned multiCapacity171 = 171;

std::vector<FrameCase> NoCardCases() {
    return {
        {"close", [] { return vkCloseCpuCard(); }, kCardNotOpen},
        {"reset", [] { return vkResetCpuCard(); }, kCardNotOpen},
        {"readerStateNull", [] { return vkGetReaderState(VK_READER_PCSC, 1, nullptr); },
         kRaBadArgument},
        {"atrTextNull", [] { return vkGetATRAndReaderType(0, nullptr, &capacity); }, kBadArgument},
        {"atrTextZero", [] { return vkGetATRAndReaderType(0, text, &zeroCapacity); }, kBadArgument},
        {"verifyPin", [] { return vkVerifyPassWD("12345678", 8); }, kCardNotOpen},
        {"verifyPinNullStillCard", [] { return vkVerifyPassWD(nullptr, 0); }, kCardNotOpen},
        {"changePin", [] { return vkChangePassWD("1", "2"); }, kCardNotOpen},
        {"randomBadArgsCardFirst", [] { return vkGetRandNum(nullptr, 0); }, kCardNotOpen},
        {"cardInfoNullBuffer", [] { return vkGetCardInfoFromCard(nullptr, &intCapacity); },
         kRaBadArgument},
        {"cardInfoZero", [] { return vkGetCardInfoFromCard(text, &zeroIntCapacity); },
         kRaBadArgument},
        {"cardInfoNoCard", [] { return vkGetCardInfoFromCard(text, &intCapacity); }, kBadArgument},
        {"certId", [] { return vkGetCertIDFromCard(text, &intCapacity); }, kCardNotOpen},
        {"userCert", [] { return vkGetUserCert(bytes, &capacity); }, kCardNotOpen},
        {"envCert", [] { return vkGetUserEnvCert(bytes, &intCapacity); }, kCardNotOpen},
        {"symEncrypt", [] { return vkSymEncrypt(bytes, bytes, bytes, 16); }, kCardNotOpen},
        {"symDecrypt", [] { return vkSymDecrypt(bytes, bytes, bytes, 16); }, kCardNotOpen},
        {"sign", [] { return vkSignData(bytes, 1, bytes, &capacity, "12345678"); }, kCardNotOpen},
        {"signSmallCardFirst",
         [] { return vkSignData(bytes, 1, bytes, &smallSignature, "12345678"); }, kCardNotOpen},
        {"signNoHash", [] { return vkSignDataNoHash(bytes, 20, bytes, &capacity, "1"); },
         kCardNotOpen},
        {"multiReservedZero",
         [] { return vkSignMultiData(bytes, 1, text, &capacity, "|", 1, "1", 0); }, kBadArgument},
        {"multiNoCard", [] { return vkSignMultiData(bytes, 1, text, &capacity, "|", 1, "1", 1); },
         kCardNotOpen},
        {"multiNoHashNoCard",
         [] { return vkSignMultiDataNoHash(bytes, 20, text, &capacity, "|", 1, "1", 1); },
         kCardNotOpen},
        // The multi-signature checks come before the first item reaches the
        // card: a separator longer than the data, an empty item, a capacity
        // below the 172 characters of an item.
        {"multiSeparatorLongerThanData",
         [] { return vkSignMultiData(bytes, 1, text, &capacity, "||", 2, "1", 1); }, kBadArgument},
        {"multiNoHashSeparatorLongerThanData",
         [] { return vkSignMultiDataNoHash(bytes, 1, text, &capacity, "||", 2, "1", 1); },
         kBadArgument},
        // The first item is signed before the empty one behind it is seen.
        {"multiFirstItemBeforeEmptyOne",
         [] {
             return vkSignMultiData(reinterpret_cast<const unsigned char*>("a||b"), 4, text,
                                    &capacity, "|", 1, "1", 1);
         },
         kCardNotOpen},
        {"multiCapacityBelowOneItem",
         [] { return vkSignMultiData(bytes, 1, text, &multiCapacity171, "|", 1, "1", 1); },
         kBadArgument},
        {"multiNoHashCapacityBelowOneItem",
         [] { return vkSignMultiDataNoHash(bytes, 20, text, &multiCapacity171, "|", 1, "1", 1); },
         kBadArgument},
        {"multiNoHashNullSeparator",
         [] { return vkSignMultiDataNoHash(bytes, 1, text, &capacity, nullptr, 1, "1", 1); },
         kBadArgument},
        {"verifyKeyLength129", [] { return vkVerifyData(bytes, 129, bytes, 1, bytes, 128); },
         kBadArgument},
        {"verifyNoHashDigest19",
         [] { return vkVerifyDataNoHash(bytes, 128, bytes, 19, bytes, 128); }, kBadArgument},
        {"verifyCertZeroLength", [] { return vkVerifyCert(bytes, 0, bytes, 10, nullptr); },
         kBadArgument},
        {"verifyServerNullData",
         [] { return vkVerifyServer(bytes, 1, bytes, 1, nullptr, nullptr, 1, bytes, 1); },
         kBadArgument},
        {"verifyClientZeroCapacity",
         [] {
             return vkVerifyClient(bytes, 1, bytes, &zeroIntCapacity, bytes, &capacity, text,
                                   &intCapacity, "1", 1);
         },
         kBadArgument},
        {"verifyClientNoCard",
         [] {
             return vkVerifyClient(bytes, 1, bytes, &intCapacity, bytes, &capacity, text,
                                   &intCapacity, "1", 1);
         },
         kCardNotOpen},
        {"seal", [] { return vkSealEnvelope(bytes, bytes, 1, bytes, &capacity); }, kCardNotOpen},
        {"open", [] { return vkOpenEnvelope(bytes, 200, text, &capacity); }, kCardNotOpen},
        {"encodePemNull", [] { return vkEncodePEM(nullptr, 1, text, &capacity); }, kBadArgument},
        {"decodePemZero", [] { return vkDecodePEM("QQ==", 4, bytes, &zeroCapacity); },
         kBadArgument},
        {"itemNullValue",
         [] { return vkGetInfoFromCert(bytes, 10, VK_CERT_ITEM_NUMBER, nullptr, &capacity); },
         kBadArgument},
        {"itemFromCardNoCard", [] { return vkGetUserNameFromCert(nullptr, 0, text, &capacity); },
         kCardNotOpen},
        {"userInfoZeroSeparator",
         [] { return vkGetUserInfoFromCert(bytes, 10, text, &capacity, "|", 0); }, kBadArgument},
        {"userInfoFromCardNoCard",
         [] { return vkGetUserInfoFromCert(nullptr, 0, text, &capacity, "|", 1); }, kCardNotOpen},
        {"pubKeyNullCert", [] { return vkGetPubKeyFromCert(nullptr, bytes, &capacity); },
         kBadArgument},
    };
}

TEST(FrameChecks, RejectBeforeAnyCardTraffic) {
    for (const FrameCase& c : NoCardCases()) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
}

TEST(FrameChecks, ErrorMessageBufferIsReusedAndOverwritten) {
    const char* first = vkGetErrMsg(53130);
    const std::string firstText = first;
    const char* second = vkGetErrMsg(0);
    EXPECT_EQ(first, second);
    EXPECT_NE(firstText, std::string(second));
    EXPECT_NE(std::string(second).find(", errcode = 0"), std::string::npos);
}

}  // namespace
