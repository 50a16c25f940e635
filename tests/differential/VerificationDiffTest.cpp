// SPDX-License-Identifier: Apache-2.0
// The verification exports against OpenSSL on random material: they never
// accept what OpenSSL refuses, and where they refuse what OpenSSL accepts the
// reason is one of the documented rules (docs/differential-checks.md).
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Certificates.h"
#include "LongFormLength.h"
#include "vkVeskaApp.h"

namespace {

using diff::Bytes;
using diff::Pick;

constexpr int kSignatureCases = 3000;
constexpr int kCertificateCases = 1500;
constexpr std::size_t kRsaLength = 128;
// The card access library counts a leaf's notAfter as part of its period.
constexpr diff::NotAfter kRules = diff::NotAfter::kBelongs;

class Differential : public ::testing::Test {
  protected:
    // gtest runs this once, before the first test of the suite. The final argument replaces a
    // value already in the environment, so every test here works with the driver directory given
    // at build time.
    static void SetUpTestSuite() { setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1); }
};

// What happens to a good signature, message or key before both judge it.
enum class Damage {
    // The values start at zero and have no gaps, because the signature test turns a case number
    // into a kind with a remainder by kCount. A new kind therefore belongs before kCount and needs
    // its own branch in DamagedCase, or it would count as undamaged there.
    kNone,
    kSignatureByte,
    kRandomSignature,
    kPlusModulus,
    kOtherKeysSignature,
    kOtherMessage,
    kModulusByte,
    kExtremeSignature,
    kCount
};

// What both judges receive. The modulus stands for the whole public key, so damaging it gives both
// of them the same wrong key.
struct SignatureCase {
    Bytes modulus;
    Bytes data;
    Bytes signature;
};

// Adds the modulus to the signature as big-endian numbers. The sum is congruent to the signature
// modulo n, so bare RSA arithmetic would open it to the same block; only a check that the value is
// below the modulus refuses it.
Bytes PlusModulus(const Bytes& signature, const Bytes& modulus) {
    Bytes sum(kRsaLength);
    unsigned carry = 0;
    // Runs from the last byte, the least significant, to the first. For example 0xF0 + 0x20 is
    // 0x110: 0x10 is stored and 1 is carried into the byte before it.
    for (std::size_t i = kRsaLength; i-- > 0;) {
        carry += unsigned{signature[i]} + modulus[i];
        sum[i] = static_cast<std::uint8_t>(carry);
        carry >>= 8;
    }
    // A carry left over means the sum needs a 129th byte. The largest 128-byte number takes its
    // place, which is still no smaller than any modulus of that length.
    return carry == 0 ? sum : Bytes(kRsaLength, 0xFF);
}

// Picks 0, 1, n - 1 or n. With an odd exponent the first three open to themselves and n opens to
// 0, so none yields a padded digest block, and n is also out of range.
Bytes ExtremeSignature(const Bytes& modulus) {
    switch (Pick(0, 3)) {
        case 0:
            return Bytes(kRsaLength, 0);
        case 1: {
            Bytes one(kRsaLength, 0);
            one.back() = 1;
            return one;
        }
        case 2: {
            // Clearing the lowest bit of an odd number subtracts one without a borrow: a last byte
            // of 0xC5 becomes 0xC4.
            Bytes below = modulus;  // n - 1 (the modulus is odd)
            below.back() ^= 1;
            return below;
        }
        default:
            return modulus;
    }
}

// Builds a valid triple first and then spoils one part of it. Signing comes before the damage, so
// a changed message or modulus keeps the signature made for the old one.
SignatureCase DamagedCase(Damage damage) {
    EVP_PKEY* key = diff::AnyPoolKey();
    SignatureCase c{diff::Modulus(key), diff::RandomBytes(Pick(1, 300)), {}};
    c.signature = diff::Sign(key, c.data);
    switch (damage) {
        case Damage::kSignatureByte:
            // The mask is never zero, so the byte is sure to change.
            c.signature[Pick(0, kRsaLength - 1)] ^= static_cast<std::uint8_t>(Pick(1, 255));
            break;
        case Damage::kRandomSignature:
            c.signature = diff::RandomBytes(kRsaLength);
            break;
        case Damage::kPlusModulus:
            c.signature = PlusModulus(c.signature, c.modulus);
            break;
        case Damage::kOtherKeysSignature:
            // The signature is sound in itself and covers this message, but c.modulus still
            // belongs to the first key.
            c.signature = diff::Sign(diff::OtherPoolKey(key), c.data);
            break;
        case Damage::kOtherMessage:
            c.data = diff::Mutated(c.data);
            // A mutation that leaves no bytes is filled up with one, so both judges always get a
            // message of at least one byte.
            if (c.data.empty()) c.data.push_back(0);
            break;
        case Damage::kModulusByte:
            // Only the modulus handed to the judges changes; the signature was made with the real
            // one.
            c.modulus[Pick(0, kRsaLength - 1)] ^= static_cast<std::uint8_t>(Pick(1, 255));
            break;
        case Damage::kExtremeSignature:
            c.signature = ExtremeSignature(c.modulus);
            break;
        // Reached by kNone, which leaves the triple valid.
        default:
            break;
    }
    return c;
}

TEST_F(Differential, SignaturesNeverPassWhereOpenSslRefuses) {
    int accepted = 0;
    for (int i = 0; i < kSignatureCases; ++i) {
        // Goes through the kinds in turn instead of drawing them, so the number of undamaged cases
        // is known beforehand.
        const auto damage = static_cast<Damage>(i % static_cast<int>(Damage::kCount));
        const SignatureCase c = DamagedCase(damage);
        // Built from the possibly damaged modulus, so OpenSSL judges with the same key bytes as
        // the library.
        const diff::PkeyPtr key = diff::PublicKeyFromModulus(c.modulus);
        const bool openSslData = diff::OpenSslVerifiesData(key.get(), c.data, c.signature);
        // The second export takes the digest in place of the message. Hashing here lets one triple
        // test both entry points.
        const Bytes digest = diff::Sha1Of(c.data);
        const bool openSslDigest = diff::OpenSslVerifiesDigest(key.get(), digest, c.signature);
        const int data =
            vkVerifyData(c.modulus.data(), 128, c.data.data(), static_cast<int>(c.data.size()),
                         c.signature.data(), static_cast<int>(c.signature.size()));
        const int hashed =
            vkVerifyDataNoHash(c.modulus.data(), 128, digest.data(), 20, c.signature.data(),
                               static_cast<int>(c.signature.size()));
        // No documented rule lets either side differ on 1024-bit keys.
        ASSERT_EQ(data == 0, openSslData) << "vkVerifyData " << data << ", case " << i << " damage "
                                          << static_cast<int>(damage) << " " << diff::ReplayHint();
        // The comparison works in both directions: a wrong refusal fails just as a wrong
        // acceptance does. The library reports acceptance as 0 and OpenSSL's side as true.
        ASSERT_EQ(hashed == 0, openSslDigest)
            << "vkVerifyDataNoHash " << hashed << ", case " << i << " damage "
            << static_cast<int>(damage) << " " << diff::ReplayHint();
        // Damage 0 falls on cases 0, 8, 16 and so on up to 2992, which makes 375. The rounded-up
        // division below gives the same, (3000 + 7) / 8 = 375, and would stay right for a case
        // count that eight does not divide.
        accepted += data == 0 ? 1 : 0;
    }
    // The undamaged cases, and no more (no damage here leaves a valid pair).
    EXPECT_EQ(accepted, (kSignatureCases + static_cast<int>(Damage::kCount) - 1) /
                            static_cast<int>(Damage::kCount));
}

// Where the certificate or its root is changed before both judge it.
enum class Change { kNone, kLeafBytes, kRootBytes };

// Rolls 0 to 5 change nothing, 6 to 8 change the leaf and 9 changes the root. Most cases stay
// intact so that the accepting branch of the test is used often enough.
Change RandomChange() {
    const std::size_t roll = Pick(0, 9);
    return roll < 6 ? Change::kNone : (roll < 9 ? Change::kLeafBytes : Change::kRootBytes);
}

// Applies one to three mutations, each to the result of the one before, so the length may drift as
// well as the content.
Bytes MutatedTimes(const Bytes& der) {
    Bytes changed = der;
    for (std::size_t n = Pick(1, 3); n > 0; --n) changed = diff::Mutated(changed);
    return changed;
}

// Acceptance without any allowance: both certificates were parsed and no error was recorded.
// OpenSslAcceptsUnderTheRules is wider, since it also passes errors that the documented rules
// disregard, such as an expired root.
bool OpenSslAcceptsPlainly(const diff::Judgement& judgement) {
    return judgement.leafParsed && judgement.rootParsed && judgement.errors.empty();
}

// The one rule by which the library refuses what OpenSSL accepts: it checks
// SHA-1 with RSA only.
bool SignedWithAnotherDigest(const Bytes& leafDer) {
    // A leaf that cannot be parsed gives false, so it never serves as an excuse for a refusal.
    const diff::X509Ptr leaf = diff::ParseCertificate(leafDer);
    return leaf && X509_get_signature_nid(leaf.get()) != NID_sha1WithRSAEncryption;
}

// A signature of the data by the key of the leaf as OpenSSL reads it.
bool OpenSslVerifiesWithLeaf(const Bytes& leafDer, const Bytes& data, const Bytes& signature) {
    // The public key is borrowed from the certificate, so the leaf has to stay alive until the
    // verification returns.
    const diff::X509Ptr leaf = diff::ParseCertificate(leafDer);
    return leaf && diff::OpenSslVerifiesData(X509_get0_pubkey(leaf.get()), data, signature);
}

TEST_F(Differential, CertificatesNeverPassWhereOpenSslRefuses) {
    int accepted = 0;
    for (int i = 0; i < kCertificateCases; ++i) {
        const std::size_t rootKey = Pick(0, 2);
        const diff::Root root = diff::MakeRoot(
            diff::PoolKey(rootKey), "root " + std::to_string(rootKey), diff::RandomRootRecipe());
        const diff::LeafRecipe recipe = diff::RandomLeafRecipe();
        Bytes leaf = diff::MakeLeaf(root, recipe);
        ASSERT_FALSE(leaf.empty());
        Bytes rootDer = root.der;
        const Change change = RandomChange();
        if (change == Change::kLeafBytes) leaf = MutatedTimes(leaf);
        if (change == Change::kRootBytes) rootDer = MutatedTimes(rootDer);
        const std::int64_t moment = diff::RandomMoment(recipe);
        const std::string at = diff::TimeText(moment);
        const diff::Judgement judgement = diff::JudgeChain(rootDer, leaf, moment);

        const int cert = vkVerifyCert(rootDer.data(), static_cast<int>(rootDer.size()), leaf.data(),
                                      static_cast<int>(leaf.size()), at.c_str());
        const std::string what = "case " + std::to_string(i) + " change " +
                                 std::to_string(static_cast<int>(change)) + " signing " +
                                 std::to_string(static_cast<int>(recipe.signing)) + " at " + at +
                                 " OpenSSL:" + diff::Describe(judgement) + " " + diff::ReplayHint();
        if (cert == 0) {
            ASSERT_TRUE(diff::OpenSslAcceptsUnderTheRules(judgement, moment, kRules))
                << "vkVerifyCert accepted what OpenSSL refuses, " << what;
            ++accepted;
        } else if (OpenSslAcceptsPlainly(judgement)) {
            ASSERT_TRUE(SignedWithAnotherDigest(leaf))
                << "vkVerifyCert " << cert << " refused what OpenSSL accepts, " << what;
        }

        // The server check: the same certificate and a signature by its key.
        const Bytes data = diff::RandomBytes(Pick(1, 64));
        Bytes signature = diff::Sign(recipe.subjectKey, data);
        if (diff::OneIn(4)) signature = diff::Mutated(signature);
        const int server = vkVerifyServer(rootDer.data(), static_cast<int>(rootDer.size()),
                                          leaf.data(), static_cast<int>(leaf.size()), at.c_str(),
                                          data.data(), static_cast<int>(data.size()),
                                          signature.data(), static_cast<int>(signature.size()));
        const bool signatureGood = OpenSslVerifiesWithLeaf(leaf, data, signature);
        if (server == 0) {
            ASSERT_TRUE(diff::OpenSslAcceptsUnderTheRules(judgement, moment, kRules) &&
                        signatureGood)
                << "vkVerifyServer accepted what OpenSSL refuses, " << what;
        } else if (OpenSslAcceptsPlainly(judgement) && signatureGood) {
            ASSERT_TRUE(SignedWithAnotherDigest(leaf))
                << "vkVerifyServer " << server << " refused what OpenSSL accepts, " << what;
        }
    }
    // Most unchanged certificates at a moment inside their validity pass.
    EXPECT_GT(accepted, kCertificateCases / 10);
}

}  // namespace

namespace {

constexpr std::int64_t kTableFrom = 1577836800;   // 2020
constexpr std::int64_t kTableUntil = 2208988800;  // 2040

// A leaf of the second pool key valid from 2020 to 2040, with one change.
template <typename Change>
diff::LeafRecipe TableRecipe(Change change) {
    // Inside this template the name Change means the type of the callable, not the enum above.
    diff::LeafRecipe r;
    r.notBefore = kTableFrom;
    r.notAfter = kTableUntil;
    r.subjectKey = diff::PoolKey(1);
    // Runs last, so a change can also override the dates and the key set here.
    change(r);
    return r;
}

// The certificates that once passed with a signature value the root's key
// opens although OpenSSL refuses them, and their well-formed neighbours.
TEST_F(Differential, IssuedMeansMoreThanAMatchingSignature) {
    const diff::Root root = diff::MakeRoot(diff::PoolKey(0), "root of the table");
    const auto recipe = [](auto change) { return TableRecipe(change); };
    // The expected value is the exact return code, not just success or failure: the refused rows
    // all have to give 51370.
    const struct {
        const char* what;
        diff::LeafRecipe recipe;
        int expected;
    } cases[] = {
        {"well formed", recipe([](diff::LeafRecipe&) {}), 0},
        {"issuer name in UTF8String", recipe([](diff::LeafRecipe& r) { r.utf8IssuerName = true; }),
         0},
        {"another issuer name", recipe([](diff::LeafRecipe& r) { r.foreignIssuerName = true; }),
         51370},
        {"names SHA-256, carries SHA-1",
         recipe([](diff::LeafRecipe& r) { r.signing = diff::Signing::kSha256LabelSha1; }), 51370},
        {"SHA-256", recipe([](diff::LeafRecipe& r) { r.signing = diff::Signing::kRootSha256; }),
         51370},
        {"unknown critical extension",
         recipe([](diff::LeafRecipe& r) { r.criticalUnknownExtension = true; }), 51370},
    };
    // The midpoint is 1893412800, noon on the last day of 2029, far from both ends of the validity
    // period. No row can fail because of its dates.
    const std::string at = diff::TimeText((kTableFrom + kTableUntil) / 2);
    for (const auto& c : cases) {
        const Bytes leaf = diff::MakeLeaf(root, c.recipe);
        ASSERT_FALSE(leaf.empty()) << c.what;
        EXPECT_EQ(vkVerifyCert(root.der.data(), static_cast<int>(root.der.size()), leaf.data(),
                               static_cast<int>(leaf.size()), at.c_str()),
                  c.expected)
            << c.what;
        const bool openSslAccepts =
            diff::JudgeChain(root.der, leaf, (kTableFrom + kTableUntil) / 2).errors.empty();
        // OpenSSL agrees with the table except for the leaf really signed with SHA-256, which it
        // accepts and the library refuses. The leaf that only names SHA-256 is refused by both.
        EXPECT_EQ(openSslAccepts, c.expected == 0 || c.recipe.signing == diff::Signing::kRootSha256)
            << c.what;
    }
}

}  // namespace

namespace {

// The roots OpenSSL holds something against, each under a leaf that is
// otherwise fine: the library accepts exactly the ones OpenSSL accepts.
TEST_F(Differential, RootsAreJudgedToo) {
    EVP_PKEY* key = diff::PoolKey(0);
    const Bytes leaf = diff::LeafUnderJudgedRoots(key);
    const std::int64_t moment = diff::kJudgedRootMoment;
    const std::string at = diff::TimeText(moment);
    for (const auto& c : diff::JudgedRoots(key)) {
        const diff::Judgement judgement = diff::JudgeChain(c.der, leaf, moment);
        const std::string what = c.what + " OpenSSL:" + diff::Describe(judgement);
        EXPECT_EQ(diff::OpenSslAcceptsUnderTheRules(judgement, moment, kRules), c.openSslAccepts)
            << what;
        const int cert = vkVerifyCert(c.der.data(), static_cast<int>(c.der.size()), leaf.data(),
                                      static_cast<int>(leaf.size()), at.c_str());
        EXPECT_EQ(cert == 0, c.openSslAccepts) << "vkVerifyCert " << cert << ", " << what;
    }
}

}  // namespace

namespace {

// Lengths in long form where a shorter form would do (BER, not DER), in the
// elements at the paths of an otherwise fine leaf, signed again.
struct LongFormCase {
    const char* what;
    std::vector<diff::DerPath> paths;
    // By the rule that the algorithm outside the signed part is the same
    // bytes as the one named inside, the library refuses with 51370 what
    // OpenSSL, comparing the decoded values, accepts.
    bool algorithmBytesDiffer = false;
};
const LongFormCase kLongForms[] = {
    {"the outer SEQUENCE", {{}}},
    {"tbsCertificate", {{0}}},
    {"the version", {{0, 0}}},
    {"the serial number", {{0, 1}}},
    {"the signature algorithm named inside", {{0, 2}}, true},
    {"the issuer name", {{0, 3}}},
    {"a relative name of the issuer", {{0, 3, 0}}},
    {"an attribute value of the issuer", {{0, 3, 0, 0, 1}}},
    {"the validity", {{0, 4}}},
    {"notAfter", {{0, 4, 1}}},
    {"the subject name", {{0, 5}}},
    {"the subject public key info", {{0, 6}}},
    {"the subject public key", {{0, 6, 1}}},
    {"the extensions", {{0, 7}}},
    {"the list of extensions", {{0, 7, 0}}},
    {"an extension", {{0, 7, 0, 0}}},
    {"an extension's value", {{0, 7, 0, 0, 1}}},
    {"the signature algorithm outside", {{1}}, true},
    {"both signature algorithms alike", {{0, 2}, {1}}},
    {"the signature", {{2}}},
};

Bytes WithLongFormLengths(const diff::Root& root, const std::vector<diff::DerPath>& paths) {
    Bytes leaf = diff::MakeLeaf(root, TableRecipe([](diff::LeafRecipe&) {}));
    for (const auto& path : paths) {
        leaf = diff::CertificateWithLongFormLength(leaf, path, root.key);
    }
    return leaf;
}

// Encodings OpenSSL does not make by default, each in an otherwise fine
// leaf: the library's verdict is OpenSSL's, but for the documented rule on
// the two algorithm identifiers. OpenSSL accepts every one of the first
// group; whatever it refuses of the long-form lengths the library refuses
// too.
TEST_F(Differential, UnusualEncodingsAreJudgedAsOpenSslJudgesThem) {
    const diff::Root root = diff::MakeRoot(diff::PoolKey(0), "root of the encodings");
    constexpr std::int64_t kMoment = 1893456000;  // 2030
    const auto recipe = [](auto change) { return TableRecipe(change); };
    const struct {
        const char* what;
        diff::LeafRecipe recipe;
    } recipes[] = {
        {"issuer name in BMPString",
         recipe([](diff::LeafRecipe& r) { r.issuerStringType = V_ASN1_BMPSTRING; })},
        {"issuer name in T61String",
         recipe([](diff::LeafRecipe& r) { r.issuerStringType = V_ASN1_T61STRING; })},
        {"issuer name in UTF8String",
         recipe([](diff::LeafRecipe& r) { r.issuerStringType = V_ASN1_UTF8STRING; })},
        {"GeneralizedTime before 2050",
         recipe([](diff::LeafRecipe& r) { r.generalizedTime = true; })},
        {"keyUsage and basicConstraints critical",
         recipe([](diff::LeafRecipe& r) { r.criticalKnownExtensions = true; })},
        {"no authority key identifier",
         recipe([](diff::LeafRecipe& r) { r.noAuthorityKeyId = true; })},
        {"version 1, no extensions", recipe([](diff::LeafRecipe& r) { r.version1 = true; })},
    };
    struct Case {
        std::string what;
        Bytes leaf;
        bool openSslMustAccept;
        bool algorithmBytesDiffer;
    };
    std::vector<Case> cases;
    for (const auto& r : recipes) {
        cases.push_back({r.what, diff::MakeLeaf(root, r.recipe), true, false});
    }
    for (const auto& c : kLongForms) {
        cases.push_back({std::string("long-form length of ") + c.what,
                         WithLongFormLengths(root, c.paths), false, c.algorithmBytesDiffer});
    }
    const std::string at = diff::TimeText(kMoment);
    for (const auto& c : cases) {
        ASSERT_FALSE(c.leaf.empty()) << c.what;
        const diff::Judgement judgement = diff::JudgeChain(root.der, c.leaf, kMoment);
        const std::string what = c.what + " OpenSSL:" + diff::Describe(judgement);
        const bool openSslAccepts = diff::OpenSslAcceptsUnderTheRules(judgement, kMoment, kRules);
        EXPECT_TRUE(openSslAccepts || !c.openSslMustAccept) << what;
        const int cert = vkVerifyCert(root.der.data(), static_cast<int>(root.der.size()),
                                      c.leaf.data(), static_cast<int>(c.leaf.size()), at.c_str());
        if (c.algorithmBytesDiffer) {
            EXPECT_EQ(cert, 51370) << what;
        } else {
            EXPECT_EQ(cert == 0, openSslAccepts) << "vkVerifyCert " << cert << ", " << what;
        }
    }
}

}  // namespace
