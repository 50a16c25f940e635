// SPDX-License-Identifier: Apache-2.0
// Certificate items through the exports, against the fixture's expected
// values and against what OpenSSL reads from the same certificate.
#include <fstream>
#include <map>

#include "CardExportsSupport.h"
#include "OpenSslReference.h"
#include "support/GbkText.h"

namespace {

using test::Bytes;
using test::Fixture;
using test::ReadFileBytes;
using test_support::Utf8ToGbk;

// expected-items.ini: [certificate] sections, "item = UTF-8 value" lines.
std::map<std::string, std::map<int, std::string>> ExpectedItems() {
    // The outer key is the section, which is also the base name of the certificate file; the inner
    // key is the item number.
    std::map<std::string, std::map<int, std::string>> items;
    std::ifstream in(Fixture("expected-items.ini"));
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Cuts the spaces before the equals sign: in "12 = x" the last other character is at index
        // 1, so the key is "12".
        const std::string key = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
        // This also keeps words away from std::stoi below, which throws when it finds no number.
        if (key.find_first_not_of("0123456789") != std::string::npos) continue;  // not an item
        std::string value = line.substr(equals + 1);
        // Spaces at the front go, those at the end stay part of the value. A value of nothing but
        // spaces becomes empty, because erase then receives npos and clears it all.
        value.erase(0, value.find_first_not_of(' '));
        items[section][std::stoi(key)] = value;
    }
    return items;
}

// An empty string can be a failure or an empty value, so callers have to look at rc to tell them
// apart. The length goes in as the capacity and comes back as the size of the value.
std::string Item(const Bytes& cert, int itemId, int* rc) {
    char value[512];
    unsigned length = sizeof value;
    *rc = vkGetInfoFromCert(cert.data(), static_cast<int>(cert.size()), itemId, value, &length);
    return *rc == 0 ? std::string(value, length) : std::string();
}

// OpenSSL's judgement: the bytes begin with a whole certificate.
bool IsWholeCertificateForOpenSsl(const Bytes& der) {
    // d2i_X509 moves the pointer it is given, hence the copy. It parses one element and ignores
    // what follows, so bytes behind the certificate do not make this false.
    const unsigned char* p = der.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    return x509 != nullptr;
}

class Items : public test::CardExports {
  protected:
    static void SetUpTestSuite() {
        // This static function hides the one in the base class, and GoogleTest calls only this
        // one, so the base setup has to be called from here.
        CardExports::SetUpTestSuite();
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    }
};

TEST_F(Items, EveryItemOfEveryCertificateInGbk) {
    const auto expected = ExpectedItems();
    // With no expectations the loop below would have nothing to compare and the test would pass.
    ASSERT_FALSE(expected.empty());
    for (const auto& [name, items] : expected) {
        // The section name gives the file name; server1s is the one certificate with the extension
        // .cer.
        const std::string file = Fixture(name + (name == "server1s" ? ".cer" : ".der"));
        const Bytes cert = ReadFileBytes(file);
        ASSERT_FALSE(cert.empty()) << file;
        for (const auto& [itemId, value] : items) {
            int rc = -1;
            EXPECT_EQ(Item(cert, itemId, &rc), Utf8ToGbk(value)) << name << " item " << itemId;
            EXPECT_EQ(rc, 0) << name << " item " << itemId;
        }
    }
}

TEST_F(Items, StandardFieldsMatchOpenSsl) {
    const Bytes cert = ReadFileBytes(Fixture("card300-sign.der"));
    const std::string path = Fixture("card300-sign.der");
    const std::string serial =
        test::RunCommand("openssl x509 -inform DER -noout -serial -in " + path);
    int rc = -1;
    // The tool prints "serial=", the hex digits and a newline, so the item is dressed the same way
    // before comparing.
    EXPECT_EQ("serial=" + Item(cert, VK_CERT_ITEM_NUMBER, &rc) + "\n", serial);
    // sep_multiline puts each name field on its own line and sname uses short names such as CN,
    // which lets the loop below take a value as the text from the field name to the end of the
    // line.
    const std::string subject = test::RunCommand(
        "openssl x509 -inform DER -noout -subject -nameopt utf8,sep_multiline,sname -in " + path);
    for (const auto& [field, itemId] :
         std::map<std::string, int>{{"CN=", VK_CERT_ITEM_HOLDER_NAME},
                                    {"O=", VK_CERT_ITEM_ENTERPRISE_NAME},
                                    {"serialNumber=", VK_CERT_ITEM_ID_NUMBER}}) {
        const auto at = subject.find(field);
        ASSERT_NE(at, std::string::npos) << field << " in " << subject;
        const auto end = subject.find('\n', at);
        const std::string utf8 = subject.substr(at + field.size(), end - at - field.size());
        // The command was asked for UTF-8 while the exports return GBK, so the reference is
        // converted first.
        EXPECT_EQ(Item(cert, itemId, &rc), Utf8ToGbk(utf8)) << field;
    }
    const std::string modulus =
        test::RunCommand("openssl x509 -inform DER -noout -modulus -in " + path);
    unsigned char key[128];
    unsigned keyLength = sizeof key;
    ASSERT_EQ(vkGetPubKeyFromCert(cert.data(), key, &keyLength), 0);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < keyLength; ++i) {
        // Two digits for each byte, in capitals and with leading zeros, as the tool prints the
        // modulus; without the zeros a byte such as 0x0A would shift the rest.
        std::snprintf(pair, sizeof pair, "%02X", key[i]);
        hex += pair;
    }
    EXPECT_EQ("Modulus=" + hex + "\n", modulus);
    // The modulus takes 128 bytes, so one byte less must be refused.
    keyLength = 127;
    EXPECT_EQ(vkGetPubKeyFromCert(cert.data(), key, &keyLength), 51050);
}

// A certificate handed in with a length that does not hold its whole DER
// element is refused before it is parsed: 51550 for the items, 51050 for the
// verification (the buffers are exactly as long as the length given, so the
// sanitizer build catches a read past them). Bytes behind a whole element
// are allowed.
TEST_F(Items, CertificatesThatDoNotFitTheirLengthAreRefused) {
    const Bytes cert = ReadFileBytes(Fixture("card300-sign.der"));
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    ASSERT_GT(cert.size(), 100u);
    // Lengths 1, 62, 123 and so on cut the certificate first within its outer header and then at
    // various depths of its content.
    for (std::size_t size = 1; size < cert.size(); size += 61) {
        Bytes cut(cert.begin(), cert.begin() + static_cast<long>(size));
        cut.shrink_to_fit();
        // Confirms with an independent parser that the cut really is incomplete, so a refusal is
        // the right answer.
        ASSERT_FALSE(IsWholeCertificateForOpenSsl(cut)) << size;
        int rc = -1;
        // The returned text is of no interest here; only the code counts.
        Item(cut, VK_CERT_ITEM_HOLDER_NAME, &rc);
        EXPECT_EQ(rc, 51550) << size;
        char info[2048];
        unsigned infoLength = sizeof info;
        EXPECT_EQ(
            vkGetUserInfoFromCert(cut.data(), static_cast<int>(size), info, &infoLength, "||", 2),
            51550)
            << size;
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), cut.data(),
                               static_cast<int>(size), nullptr),
                  51050)
            << size;
    }
    Bytes withTail = cert;
    // The tail ends like the header of another SEQUENCE (30 82), which must be neither parsed nor
    // counted as part of the certificate.
    withTail.insert(withTail.end(), {0x00, 0x00, 0x30, 0x82});
    ASSERT_TRUE(IsWholeCertificateForOpenSsl(withTail));
    int rc = -1;
    EXPECT_EQ(Item(withTail, VK_CERT_ITEM_HOLDER_NAME, &rc),
              Item(cert, VK_CERT_ITEM_HOLDER_NAME, &rc));
    EXPECT_EQ(rc, 0);
}

// vkGetPubKeyFromCert has no length: it stops at the first length that does
// not fit the element holding it. Each buffer ends right behind that length,
// so a read past it would be a read past the buffer.
TEST_F(Items, PublicKeyReadStopsAtTheFirstMalformedLength) {
    const Bytes cert = ReadFileBytes(Fixture("card300-sign.der"));
    // The edits below rely on this layout: an outer header of 30 82 and two length bytes, then the
    // same form for tbsCertificate at offset 4. Byte 6 is therefore the high byte of the inner
    // length.
    ASSERT_EQ(cert[1], 0x82);
    ASSERT_EQ(cert[4], 0x30);
    ASSERT_EQ(cert[5], 0x82);
    Bytes tbsTooLong(cert.begin(), cert.begin() + 8);  // tbsCertificate longer than the whole
    // The inner length is now at least 0xFF00, or 65280 bytes.
    tbsTooLong[6] = 0xFF;
    Bytes versionTooLong(cert.begin(), cert.begin() + 8);  // [0] longer than tbsCertificate
    // Both outer lengths are still correct here, so the reader gets as far as the version element,
    // whose length of 65535 is the first that does not fit.
    versionTooLong.insert(versionTooLong.end(), {0xA0, 0x82, 0xFF, 0xFF});
    const Bytes cases[] = {
        {0x30, 0x80},                          // indefinite length
        {0x30, 0x84, 0x00, 0x00, 0x01, 0x00},  // more length bytes than a certificate needs
        {0x31, 0x82, 0x01, 0x00},              // not a SEQUENCE
        tbsTooLong,
        versionTooLong,
    };
    for (const Bytes& malformed : cases) {
        Bytes exact = malformed;
        exact.shrink_to_fit();
        unsigned char key[128];
        unsigned keyLength = sizeof key;
        EXPECT_EQ(vkGetPubKeyFromCert(exact.data(), key, &keyLength), 51660) << exact.size();
    }
    // The counterpart: a byte behind a well-formed certificate does not disturb the reading of its
    // key.
    Bytes withTail = cert;
    withTail.push_back(0x30);
    unsigned char key[128];
    unsigned keyLength = sizeof key;
    EXPECT_EQ(vkGetPubKeyFromCert(withTail.data(), key, &keyLength), 0);
}

TEST_F(Items, UserInfoTextJoinsThirteenItems) {
    const Bytes cert = ReadFileBytes(Fixture("verify-mixed-time.der"));
    char info[2048];
    unsigned length = sizeof info;
    ASSERT_EQ(
        vkGetUserInfoFromCert(cert.data(), static_cast<int>(cert.size()), info, &length, "||", 2),
        0);
    const std::string text(info, length);
    EXPECT_EQ(info[length], '\0');
    std::vector<std::string> values;
    std::size_t start = 0;
    // Each round takes the text up to the next separator and goes on behind it. Two separators in
    // a row give an empty value, so an absent item still counts towards the thirteen.
    for (std::size_t p = text.find("||"); p != std::string::npos; p = text.find("||", start)) {
        values.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    // No separator follows the last value, so the loop leaves it over.
    values.push_back(text.substr(start));
    ASSERT_EQ(values.size(), 13u);
    EXPECT_EQ(values[11], "20250101000000");  // UTCTime start, printed with 14 digits
    // UTCTime has two-digit years, and in certificates 50 to 99 mean 19xx. A year such as 2051
    // therefore needs GeneralizedTime, and both forms must come out with the same 14 digits.
    EXPECT_EQ(values[12], "20511231235959");

    // Exactly the text plus room for one more separator fits; one byte less does not.
    unsigned exact = length + 2;
    EXPECT_EQ(
        vkGetUserInfoFromCert(cert.data(), static_cast<int>(cert.size()), info, &exact, "||", 2),
        0);
    unsigned tooSmall = length + 1;
    EXPECT_EQ(
        vkGetUserInfoFromCert(cert.data(), static_cast<int>(cert.size()), info, &tooSmall, "||", 2),
        53020);
}

TEST_F(Items, SmallValueBufferIsLeftUntouched) {
    const Bytes cert = ReadFileBytes(Fixture("card300-sign.der"));
    // The array has no terminating zero, so the check below builds its string with an explicit
    // length of 4. The fourth byte lies outside the length passed in.
    char value[4] = {'k', 'e', 'e', 'p'};
    unsigned length = 3;
    EXPECT_EQ(vkGetUserNameFromCert(cert.data(), static_cast<int>(cert.size()), value, &length),
              53020);
    EXPECT_EQ(std::string(value, 4), "keep");
}

TEST_F(Items, CardCertificateIsReadOnceAndCached) {
    InsertFresh(0, "card400.ini");
    char value[256];
    unsigned length = sizeof value;
    // A null certificate of length 0 stands for the one on the current card, and no card is open
    // yet.
    EXPECT_EQ(vkGetUserNameFromCert(nullptr, 0, value, &length), 53130);
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    // The length is both input and output, so the full capacity is restored before every call.
    length = sizeof value;
    ASSERT_EQ(vkGetUserNameFromCert(nullptr, 0, value, &length), 0);
    EXPECT_EQ(std::string(value, length), Utf8ToGbk("李娜"));
    // Forgets the exchanges of the first read, so that whatever the history holds afterwards was
    // caused by the next call.
    ClearHistory(0);
    length = sizeof value;
    // A different item is asked for, so an empty history shows that the certificate itself is kept
    // and not just the name read before.
    ASSERT_EQ(vkGetEntNameFromCert(nullptr, 0, value, &length), 0);
    EXPECT_TRUE(History(0).empty());
}

}  // namespace
