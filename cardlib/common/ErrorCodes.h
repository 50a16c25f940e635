// SPDX-License-Identifier: Apache-2.0
// Result codes of the card access library.
//
// Every operation returns 0 or one of these codes; a code passes upward
// unchanged. The families follow the layers:
//   below 50500     reader objects (PC/SC and driver readers, reader locks)
//   50500..50999    reader selection and enumeration, DES unpadding
//   51000..52999    card connections, card objects, certificates, card client
//   53000 and above the API frame and the flows built on it
// Codes are multiples of 10, except that the PIN operations add the card's
// retry count (capped at 9) to kPinWrong, kPinChangeFailed and kUnlockFailed.
// The message of each code is in error_messages.tsv (see docs/error-codes.md).
#pragma once

namespace vk::err {

inline constexpr int kOk = 0;  // "无错误"

// Reader objects.
inline constexpr int kReaderBadArgument = 50100;  // "输入参数错误"
inline constexpr int kIniFile = 50110;            // "ini文件错误"
inline constexpr int kPcscInit = 50120;           // "初始化PCSC读卡器失败"
inline constexpr int kNoCard = 50130;             // "读卡器中无卡"
inline constexpr int kResetFailed = 50140;        // "复位读卡器失败"
inline constexpr int kBufferTooSmall = 50150;     // "缓冲区太小"
inline constexpr int kPcscClose = 50160;          // "关闭PCSC读卡器失败"
inline constexpr int kGetReader = 50190;          // "获取读卡器失败"
inline constexpr int kDllLoad = 50200;            // "加载Dll失败"
inline constexpr int kDllNotLoaded = 50270;       // "加载Dll失败"
inline constexpr int kPcscRelease = 50280;        // "清除PCSC环境失败"
inline constexpr int kApduSend = 50290;           // "发送APDU失败"
inline constexpr int kUnknownReader = 50300;      // "未知读卡器"
inline constexpr int kNoMemory = 50310;           // "内存空间不足"
inline constexpr int kVeskaOpen = 50320;          // "打开Veska读卡器失败"
inline constexpr int kVeskaClose = 50330;         // "关闭Veska读卡器失败"
inline constexpr int kReaderLock = 50350;         // no message of its own

// Reader selection and enumeration; DES unpadding of card records.
inline constexpr int kSelectBadArgument = 50500;  // "输入参数错误"
inline constexpr int kPcscContext = 50540;        // "初始化PCSC环境失败"
inline constexpr int kReaderList = 50550;         // "生成读卡器列表失败"
inline constexpr int kSelectDllLoad = 50560;      // "加载Dll失败"
inline constexpr int kUnknownReaderType = 50570;  // "未知读卡器"
inline constexpr int kDesOutputTooSmall = 50600;  // no message of its own
inline constexpr int kDesNoPadding = 50610;       // no message of its own

// Card connections, card objects, certificates and the card client library.
inline constexpr int kCardBroken = 51000;               // "智能卡已损坏"
inline constexpr int kCardAbsent = 51010;               // "无卡"
inline constexpr int kCardInvalid = 51020;              // "卡片无效"
inline constexpr int kPinWrong = 51030;                 // "口令无效,还可以重试%d次"
inline constexpr int kNoCardHandle = 51040;             // "端口描述符为0"
inline constexpr int kCardBadArgument = 51050;          // "输入数据有误"
inline constexpr int kGetRandomFailed = 51060;          // "取随机数失败"
inline constexpr int kExternalAuthFailed = 51070;       // "外部认证失败"
inline constexpr int kPinLocked = 51080;                // "口令已被锁定"
inline constexpr int kSelectMfFailed = 51090;           // "选择MF失败"
inline constexpr int kPinChangeFailed = 51100;          // "更换口令失败,还可以重试%d次"
inline constexpr int kUnlockFailed = 51110;             // "解锁失败,还可以重试%d次"
inline constexpr int kPinLength = 51120;                // "口令长度不正确"
inline constexpr int kCreateSignKeyFileFailed = 51130;  // "创建验签公钥文件失败"
inline constexpr int kWriteKeyFailed = 51140;           // "写密钥失败"
inline constexpr int kWriteUserPinFailed = 51150;       // "写使用卡口令失败"
inline constexpr int kWriteUnlockPinFailed = 51160;     // "写解锁卡口令失败"
inline constexpr int kWriteWritePinFailed = 51170;      // "写写卡口令失败"
inline constexpr int kGenerateKeyPairFailed = 51180;    // "生成RSA密钥对失败"
inline constexpr int kReadPublicKeyFailed = 51190;      // "读出公钥失败"
inline constexpr int kCardStateFailed = 51200;          // "获得卡状态失败"
inline constexpr int kCardLockedForever = 51210;        // "卡被永久锁定"
inline constexpr int kEraseEepromFailed = 51220;        // "清除eeprom失败"
inline constexpr int kSelectSignCertFailed = 51230;     // "选择验签证书文件失败"
inline constexpr int kSelectEncCertFailed = 51240;      // "选择加密证书文件失败"
inline constexpr int kSelectSignKeyFailed = 51250;      // "选择验签公钥文件失败"
inline constexpr int kSelectEncKeyFailed = 51260;       // "选择加密公钥文件失败"
inline constexpr int kSelectEncPrivateKeyFailed = 51270;  // "选择加密私钥文件失败"
inline constexpr int kSelectUserInfoFailed = 51280;       // "选择用户信息文件失败"
inline constexpr int kLockFileSystemFailed = 51290;       // "锁定文件系统失败"
inline constexpr int kReadCardFailed = 51300;             // "从ic卡读数据失败"
inline constexpr int kWriteCardFailed = 51310;            // "向ic卡写数据失败"
inline constexpr int kDigestFailed = 51320;               // "用SHA1算法得到摘要失败"
inline constexpr int kDerEncodeFailed = 51330;            // "DER编码失败"
inline constexpr int kPkcsEncodeFailed = 51340;           // "PKS编码失败"
inline constexpr int kByteReverseFailed = 51350;          // "逆转字节编码失败"
inline constexpr int kSignFailed = 51360;                 // "签名失败"
inline constexpr int kSignatureMismatch = 51370;          // "签名不符验签失败"
inline constexpr int kInternalAuthFailed = 51380;         // "内部认证失败"
inline constexpr int kRamBroken = 51390;                  // "RAM坏"
inline constexpr int kXramBroken = 51400;                 // "XRAM坏"
inline constexpr int kEepromBroken = 51410;               // "EEPROM坏"
inline constexpr int kSystemFault = 51420;                // "系统故障"
inline constexpr int kEncipherFailed = 51430;             // "加密串失败"
inline constexpr int kComputeMacFailed = 51440;           // "计算mac失败"
inline constexpr int kLockFileSystemFailed2 = 51450;      // "锁定文件系统失败"
inline constexpr int kVerifyMacFailed = 51460;            // "验证mac失败"
inline constexpr int kWriteFsStartFailed = 51470;         // "写文件系统起始地址失败"
inline constexpr int kRsaDecryptFailed = 51480;           // "rsa私钥解密失败"
inline constexpr int kOpenEnvelopeFailed = 51490;         // "拆数字信封失败"
inline constexpr int kWriteEncPrivateKeyFailed = 51500;   // "写加密私钥失败"
inline constexpr int kCardBufferTooSmall = 51510;         // "缓冲区小"
inline constexpr int kUnknownCard = 51520;                // "未识别智能卡"
inline constexpr int kClientLibrary = 51530;              // "初始化专用算法库错误"
inline constexpr int kNoCardObject = 51540;               // "未识别读卡器"
inline constexpr int kCertInfo = 51550;                   // "拆分证书信息错"
inline constexpr int kCertTime = 51560;                   // "取证书时间错"
inline constexpr int kCertNotYetValid = 51570;            // "证书未生效"
inline constexpr int kCertExpired = 51580;                // "证书已过期"
inline constexpr int kSessionKey = 51590;                 // "取过程密钥错"
inline constexpr int kUpdateBinary = 51600;               // "更新二进制文件错"
inline constexpr int kWriteRaKey = 51610;                 // "写RA密钥错"
inline constexpr int kCreateFileSystem = 51620;           // "创建文件系统错"
inline constexpr int kWritePin = 51630;                   // "写口令错误"
inline constexpr int kPemEncode = 51640;                  // "pem编码错误"
inline constexpr int kPemDecode = 51650;                  // "pem解码错误"
inline constexpr int kCertPublicKey = 51660;              // "从证书取公钥错"
inline constexpr int kAllocFailed = 51670;                // "内存分配失败"
inline constexpr int kExternalAuthFailed2 = 51680;        // "外部认证失败"
inline constexpr int kInitCardFailed = 51690;             // "初始化卡失败"
inline constexpr int kCreateFileFailed = 51700;           // "创建文件失败"
inline constexpr int kCardNotInitialised = 51720;         // "卡片未初始化"
inline constexpr int kNotSupported = 51730;               // no message of its own
inline constexpr int kRsaLength = 51740;                  // no message of its own
inline constexpr int kThreadLock = 51750;                 // no message of its own
inline constexpr int kBlockLength = 51780;                // no message of its own

// The API frame and the flows built on it.
inline constexpr int kBadArgument = 53000;     // "参数错误"
inline constexpr int kPadding = 53010;         // "填充数据出错"
inline constexpr int kOutputTooSmall = 53020;  // "开辟的缓冲太小"
inline constexpr int kNoSeparator = 53030;     // "没有匹配的分割符"
inline constexpr int kAllocation = 53080;      // "开辟内存空间出错"
inline constexpr int kCardNotOpen = 53130;     // "未打开卡"
inline constexpr int kRaBadArgument = 53140;   // "RA的参数错误"
inline constexpr int kEnvelopeNoMarker = 53160;  // "拆分数字信封的时候没有找到填充字符"

// The PIN operations add the card's retry count (0..15 from the status word)
// to their base code. Counts above 9 are reported as 9: the last decimal digit
// is all the code has room for, and a larger count would land on the next row.
inline constexpr int kMaxRetryCount = 9;

constexpr int WithRetryCount(int baseCode, int retryCount) {
    return baseCode + (retryCount > kMaxRetryCount ? kMaxRetryCount : retryCount);
}

}  // namespace vk::err
