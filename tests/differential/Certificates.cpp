// SPDX-License-Identifier: Apache-2.0
#include "Certificates.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "support/CertificateChanges.h"

namespace diff {
namespace {

// A year of 365 days, without leap days. Good enough for spans, but sums of it drift from the
// calendar.
constexpr std::int64_t kYear = 365 * 24 * 3600;
constexpr std::int64_t k1980 = 315532800;
// Above the range of a signed 32-bit number, which is why all these times are 64 bits wide.
constexpr std::int64_t k2100 = 4102444800;
// Because of the leap days of 1980 and 1984 this falls on 1984-12-30, two days before k1985Start.
// Use that one where the calendar date matters.
constexpr std::int64_t k1985 = k1980 + 5 * kYear;
constexpr std::int64_t k2000 = 946684800;
constexpr std::int64_t k2060 = 2840140800;
constexpr std::int64_t k1985Start = 473385600;  // 1985-01-01
constexpr std::int64_t k2099End = 4102444799;   // 2099-12-31 23:59:59

using X509NamePtr = fixtures::X509NamePtr;
using X509ExtensionPtr = fixtures::X509ExtensionPtr;

// Names made here share country and organization, so two of them differ in the common name alone.
X509NamePtr NameOf(const std::string& commonName, int stringType) {
    X509NamePtr name(X509_NAME_new());
    const auto add = [&](const char* field, const std::string& value) {
        // The last two arguments append the entry as a name component of its own, so the order is
        // C, O, CN. NameInType adds its entries the same way and keeps that order.
        X509_NAME_add_entry_by_txt(name.get(), field, stringType,
                                   reinterpret_cast<const unsigned char*>(value.data()),
                                   static_cast<int>(value.size()), -1, 0);
    };
    add("C", "CN");
    add("O", "Differential Checks");
    add("CN", commonName);
    return name;
}

// The value is in OpenSSL's configuration syntax. Key identifiers are worked out from the two
// certificates in the context: "hash" needs the public key of the certificate, "keyid" the subject
// key identifier of the issuer. Both must be in place before the call.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    const X509ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext adds a copy, so the extension made here is still freed at the end. A value
    // OpenSSL cannot turn into an extension adds nothing.
    if (extension) X509_add_ext(certificate, extension.get(), -1);
}

void SetTime(ASN1_TIME* field, std::int64_t seconds, bool generalized) {
    // ASN1_TIME_set picks the type by the year: UTCTime from 1950 to 2049, GeneralizedTime
    // outside. The flag forces GeneralizedTime for the years in between too, a form a reader of
    // certificates may meet and has to understand.
    if (generalized) {
        ASN1_GENERALIZEDTIME_set(field, static_cast<time_t>(seconds));
    } else {
        ASN1_TIME_set(field, static_cast<time_t>(seconds));
    }
}

// The range begins at 1, so the serial number is positive.
void SetSerial(X509* certificate) {
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), Pick(1, 1u << 30));
}

// The signature BIT STRING is the certificate's last element: its last 128
// bytes are the signature value.
void ReplaceSignatureValue(Bytes* der, const Bytes& signature) {
    // Overwrites in place and leaves the DER lengths alone, so the new signature must be as long
    // as the old one.
    std::copy(signature.begin(), signature.end(), der->end() - static_cast<long>(signature.size()));
}

// Signs the finished leaf and returns its DER form, or nothing if signing fails. Whatever the
// certificate is to contain must be set before, as the signature covers it.
Bytes SignedLeaf(X509* leaf, const Root& root, Signing signing) {
    EVP_PKEY* signer = signing == Signing::kOtherKey ? OtherPoolKey(root.key) : root.key;
    // A leaf that only names SHA-256 is first really signed with it, because X509_sign writes the
    // algorithm into the certificate. The signature value is exchanged afterwards.
    const bool sha256 = signing == Signing::kRootSha256 || signing == Signing::kSha256LabelSha1;
    if (X509_sign(leaf, signer, sha256 ? EVP_sha256() : EVP_sha1()) == 0) return {};
    Bytes der = DerOf(leaf);
    if (signing == Signing::kSha256LabelSha1) {
        unsigned char* tbs = nullptr;
        // Encodes the signed part again, with the SHA-256 label already in it, so the new
        // signature covers exactly the bytes the leaf carries. OpenSSL allocates the buffer, hence
        // the copy and the OPENSSL_free.
        const int tbsLength = i2d_re_X509_tbs(leaf, &tbs);
        const Bytes body(tbs, tbs + tbsLength);
        OPENSSL_free(tbs);
        ReplaceSignatureValue(&der, Sign(root.key, body));
    }
    return der;
}

// The same name with its values in another string type (ASCII values; UCS-2
// for BMPString): equal as X.509 compares names.
X509NamePtr NameInType(const X509_NAME* original, int type) {
    X509NamePtr name(X509_NAME_new());
    for (int i = 0; i < X509_NAME_entry_count(original); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(original, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        Bytes bytes(ASN1_STRING_get0_data(value),
                    ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
        // BMPString takes two bytes per character, high byte first: 'A', 41, becomes 00 41. With a
        // V_ASN1 type OpenSSL stores the bytes as they are given, so the widening has to happen
        // here.
        if (type == V_ASN1_BMPSTRING) {
            Bytes wide;
            for (const std::uint8_t c : bytes) wide.insert(wide.end(), {0, c});
            bytes = wide;
        }
        X509_NAME_add_entry_by_OBJ(name.get(), X509_NAME_ENTRY_get_object(entry), type,
                                   bytes.data(), static_cast<int>(bytes.size()), -1, 0);
    }
    return name;
}

void AddLeafExtensions(X509* leaf, X509* root, const LeafRecipe& recipe) {
    if (!recipe.noAuthorityKeyId) {
        // Copies the subject key identifier of the root, which AddRootExtensions gives to roots of
        // every kind.
        AddExtension(leaf, root, NID_authority_key_identifier, "keyid:always");
    }
    // OpenSSL knows both extensions, so marking them critical is no reason for it to refuse the
    // leaf, unlike the unknown one below.
    if (recipe.criticalKnownExtensions) {
        AddExtension(leaf, root, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(leaf, root, NID_key_usage, "critical,digitalSignature");
    }
    if (recipe.criticalUnknownExtension) test_support::AddUnknownCriticalExtension(leaf);
}

// Where CollectError puts what it finds: the callback is handed nothing but the context.
// JudgeChain points it at its own list for the length of one verification and then clears it.
// Being thread_local, it keeps checks in several threads apart.
thread_local std::vector<std::pair<int, int>>* collected = nullptr;

// OpenSSL calls this with ok 0 for an error and also with 1 when a certificate passes, which is
// not recorded. Returning 1 makes the verification go on, so one run yields more than the first
// error.
int CollectError(int ok, X509_STORE_CTX* ctx) {
    if (ok == 0 && collected != nullptr) {
        collected->emplace_back(X509_STORE_CTX_get_error_depth(ctx), X509_STORE_CTX_get_error(ctx));
    }
    return 1;
}

void AddRootExtensions(X509* root, RootCa ca) {
    switch (ca) {
        case RootCa::kNotCa:
            AddExtension(root, root, NID_basic_constraints, "critical,CA:FALSE");
            break;
        case RootCa::kNoConstraints:
            break;
        case RootCa::kCriticalUnknown:
            test_support::AddUnknownCriticalExtension(root);
            // Goes on to the CA extensions, so that the unknown extension is the only thing wrong
            // with this root.
            [[fallthrough]];
        case RootCa::kCa:
            AddExtension(root, root, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(root, root, NID_key_usage, "critical,keyCertSign,cRLSign");
            break;
    }
    // Hashes the public key of the root, so MakeRoot must have set the key before.
    AddExtension(root, root, NID_subject_key_identifier, "hash");
}

}  // namespace

Root MakeRoot(EVP_PKEY* key, const std::string& name, const RootRecipe& recipe) {
    const X509Ptr root(X509_new());
    X509_set_version(root.get(), X509_VERSION_3);
    SetSerial(root.get());
    const X509NamePtr subject = NameOf(name, MBSTRING_ASC);
    X509_set_subject_name(root.get(), subject.get());
    // The name made for a foreign issuer lives until the end of this statement, which is enough
    // because OpenSSL copies it.
    X509_set_issuer_name(root.get(), recipe.foreignIssuer
                                         ? NameOf("above " + name, MBSTRING_ASC).get()
                                         : subject.get());
    SetTime(X509_getm_notBefore(root.get()), recipe.notBefore, false);
    SetTime(X509_getm_notAfter(root.get()), recipe.notAfter, false);
    X509_set_pubkey(root.get(), key);
    AddRootExtensions(root.get(), recipe.ca);
    // Signed last, since the signature covers all that was set above. A root with a foreign issuer
    // name is signed with its own key too, so only the name speaks against it.
    X509_sign(root.get(), key, EVP_sha1());
    // The key is a plain pointer that the Root does not own. It must outlive the Root, as
    // SignedLeaf signs with it later.
    return Root{key, DerOf(root.get())};
}

RootRecipe RandomRootRecipe() {
    RootRecipe recipe;
    // Three roots in four keep the default period. The others last from an hour to twenty years,
    // so a moment often falls outside.
    if (OneIn(4)) {
        recipe.notBefore = static_cast<std::int64_t>(Pick(k2000, k2060));
        recipe.notAfter = recipe.notBefore + static_cast<std::int64_t>(Pick(3600, 20 * kYear));
    }
    if (OneIn(8)) recipe.ca = OneIn(2) ? RootCa::kNotCa : RootCa::kNoConstraints;
    // Drawn after the CA kind and may replace it: an unknown critical extension overrides a kind
    // set just above, while a foreign issuer name adds to it.
    if (OneIn(16)) {
        if (OneIn(2)) {
            recipe.ca = RootCa::kCriticalUnknown;
        } else {
            recipe.foreignIssuer = true;
        }
    }
    return recipe;
}

namespace {

constexpr std::int64_t k1990 = 631152000;
constexpr std::int64_t k2020 = 1577836800;
constexpr std::int64_t k2035 = 2051222400;
constexpr std::int64_t k2040 = 2208988800;
// The first year beyond UTCTime, so this bound is written with a four-digit year, as
// 20500101000000Z, while 1990 is written as 900101000000Z. The texts replaced in JudgedRoots rely
// on both forms.
constexpr std::int64_t k2050 = 2524608000;

// One byte of the root changed inside the given bytes of it (its modulus, or
// its own signature, the last bytes of the certificate).
Bytes WithByteChangedIn(const Bytes& root, const Bytes& part) {
    Bytes changed = root;
    const auto at = std::search(changed.begin(), changed.end(), part.begin(), part.end());
    // Flips the lowest bit of the middle byte, for 128 bytes the one at index 64, so the lengths
    // and tags around the part stay as they are. If the part is not found, the root comes back
    // unchanged.
    if (at != changed.end()) at[static_cast<long>(part.size() / 2)] ^= 0x01;
    return changed;
}

// The root with one time text of its validity written over by another of
// the same length (its own signature no longer fits, which no one checks of
// a trusted root).
Bytes WithTimeText(const Bytes& root, const std::string& from, const std::string& to) {
    Bytes changed = root;
    const auto at = std::search(changed.begin(), changed.end(), from.begin(), from.end());
    // Copies the whole new text over the first match, so it may not be longer than the old one. A
    // text that is not found leaves the root unchanged.
    if (at != changed.end()) std::copy(to.begin(), to.end(), at);
    return changed;
}

}  // namespace

std::vector<JudgedRoot> JudgedRoots(EVP_PKEY* key) {
    // All these roots have the same key and name, so the one leaf from LeafUnderJudgedRoots names
    // each of them as its issuer.
    const auto root = [&](RootCa ca, std::int64_t from, std::int64_t to, bool foreign = false) {
        return MakeRoot(key, "judged root", RootRecipe{ca, from, to, foreign}).der;
    };
    const Bytes good = root(RootCa::kCa, k1990, k2050);
    // The last 128 bytes, which are the signature value for a 1024-bit key.
    const Bytes ownSignature(good.end() - 128, good.end());
    const std::int64_t moment = kJudgedRootMoment;
    // Most entries depart from the good root in one point. The two bounds differ at the moment
    // itself: a period that ends there is over, one that starts there has begun. The changed
    // modulus makes the root fail because the leaf's signature no longer fits its key.
    return {
        {"a CA valid at the moment", good, true},
        {"expired", root(RootCa::kCa, k1990, k2000), false},
        {"expiring at the moment", root(RootCa::kCa, k1990, moment), false},
        {"valid from the moment", root(RootCa::kCa, moment, k2050), true},
        {"not yet valid", root(RootCa::kCa, k2035, k2050), false},
        {"CA:FALSE", root(RootCa::kNotCa, k1990, k2050), false},
        {"neither basicConstraints nor keyUsage", root(RootCa::kNoConstraints, k1990, k2050),
         false},
        {"an unknown critical extension", root(RootCa::kCriticalUnknown, k1990, k2050), false},
        {"not self-issued", root(RootCa::kCa, k1990, k2050, true), false},
        {"a byte of its modulus changed", WithByteChangedIn(good, Modulus(key)), false},
        {"a byte of its own signature changed", WithByteChangedIn(good, ownSignature), true},
        // Time texts that name no moment: OpenSSL refuses them as format
        // errors, whatever the moment.
        {"notAfter in month 41", WithTimeText(good, "20500101000000Z", "20504101000000Z"), false},
        {"notAfter on 30 February", WithTimeText(good, "20500101000000Z", "20500230000000Z"),
         false},
        {"notAfter at hour 24", WithTimeText(good, "20500101000000Z", "20500101240000Z"), false},
        {"notAfter at second 60", WithTimeText(good, "20500101000000Z", "20500101000060Z"), false},
        {"notBefore in month 13", WithTimeText(good, "900101000000Z", "901301000000Z"), false},
        {"notAfter on 29 February of a leap year",
         WithTimeText(good, "20500101000000Z", "20480229000000Z"), true},
        {"notAfter on 29 February of 2100, no leap year",
         WithTimeText(good, "20500101000000Z", "21000229000000Z"), false},
    };
}

Bytes LeafUnderJudgedRoots(EVP_PKEY* rootKey) {
    // This root only lends its name and key identifier to the leaf. It has another serial number
    // than the judged roots, which does no harm because the leaf refers to the key identifier
    // alone.
    const Root signer{rootKey, MakeRoot(rootKey, "judged root").der};
    LeafRecipe recipe;
    // The period has the judged moment, 2030, well inside, so the dates of the leaf cannot add an
    // error to those of the root.
    recipe.notBefore = k2020;
    recipe.notAfter = k2040;
    recipe.subjectKey = PoolKey(1);
    return MakeLeaf(signer, recipe);
}

LeafRecipe RandomLeafRecipe() {
    LeafRecipe recipe;
    // One draw decides the signing, so a leaf has at most one kind of wrong signature. Most draws
    // fall to the default and keep the SHA-1 signature by the root.
    switch (Pick(0, 19)) {
        case 0:
            recipe.signing = Signing::kOtherKey;
            break;
        case 1:
            recipe.signing = Signing::kRootSha256;
            break;
        case 2:
            recipe.signing = Signing::kSha256LabelSha1;
            break;
        default:
            break;
    }
    // These flags are drawn independently and can come together. If both name flags are set,
    // MakeLeaf follows the foreign name.
    recipe.foreignIssuerName = OneIn(15);
    recipe.utf8IssuerName = OneIn(15);
    recipe.generalizedTime = OneIn(5);
    recipe.criticalUnknownExtension = OneIn(20);
    // Starting at least 40 years before 2100 and lasting at most 30, the period ends before 2100,
    // within the default period of a root.
    recipe.notBefore = static_cast<std::int64_t>(Pick(k1985, k2100 - 40 * kYear));
    recipe.notAfter = recipe.notBefore + static_cast<std::int64_t>(Pick(3600, 30 * kYear));
    recipe.subjectKey = AnyPoolKey();
    return recipe;
}

std::int64_t RandomMoment(const LeafRecipe& recipe) {
    switch (Pick(0, 5)) {
        // The first four draws sit on the bounds and one second outside them, where a comparison
        // that is off by one would show.
        case 0:
            return recipe.notBefore;
        case 1:
            return recipe.notAfter;
        case 2:
            return recipe.notBefore - 1;
        case 3:
            return recipe.notAfter + 1;
        case 4:
            // The casts suit Pick and need bounds that are not negative, as the times from
            // RandomLeafRecipe are.
            return static_cast<std::int64_t>(Pick(static_cast<std::size_t>(recipe.notBefore),
                                                  static_cast<std::size_t>(recipe.notAfter)));
        default:
            // Without regard to the recipe, so often far outside its period.
            return static_cast<std::int64_t>(Pick(k1985Start, k2099End));
    }
}

Bytes MakeLeaf(const Root& root, const LeafRecipe& recipe) {
    // The leaf takes its issuer name and key identifier from the certificate as parsed. A root
    // that cannot be parsed gives an empty result.
    const X509Ptr rootCertificate = ParseCertificate(root.der);
    const X509Ptr leaf(X509_new());
    if (!rootCertificate || !leaf) return {};
    X509_set_version(leaf.get(), recipe.version1 ? X509_VERSION_1 : X509_VERSION_3);
    SetSerial(leaf.get());
    const X509NamePtr subject = NameOf("leaf " + std::to_string(Pick(0, 1000000)), MBSTRING_ASC);
    X509_set_subject_name(leaf.get(), subject.get());
    // The foreign name comes first, then UTF8String, then the string type of the recipe. With none
    // of them the subject of the root is taken over as it is.
    if (recipe.foreignIssuerName) {
        X509_set_issuer_name(leaf.get(), NameOf("someone else", MBSTRING_ASC).get());
    } else if (recipe.utf8IssuerName || recipe.issuerStringType != 0) {
        const int type = recipe.utf8IssuerName ? V_ASN1_UTF8STRING : recipe.issuerStringType;
        X509_set_issuer_name(leaf.get(),
                             NameInType(X509_get_subject_name(rootCertificate.get()), type).get());
    } else {
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(rootCertificate.get()));
    }
    SetTime(X509_getm_notBefore(leaf.get()), recipe.notBefore, recipe.generalizedTime);
    SetTime(X509_getm_notAfter(leaf.get()), recipe.notAfter, recipe.generalizedTime);
    // The recipe must name a key: the default is null, and RandomLeafRecipe fills it in.
    X509_set_pubkey(leaf.get(), recipe.subjectKey);
    // Extensions exist only in version 3, so a version 1 leaf gets none.
    if (!recipe.version1) AddLeafExtensions(leaf.get(), rootCertificate.get(), recipe);
    return SignedLeaf(leaf.get(), root, recipe.signing);
}

Judgement JudgeChain(const Bytes& rootDer, const Bytes& leafDer, std::int64_t moment) {
    Judgement judgement;
    const X509Ptr root = ParseCertificate(rootDer);
    const X509Ptr leaf = ParseCertificate(leafDer);
    // Recorded before the early return, so that an empty error list of an unreadable certificate
    // is not taken for a good chain.
    judgement.rootParsed = static_cast<bool>(root);
    judgement.leafParsed = static_cast<bool>(leaf);
    if (!root || !leaf) return judgement;
    judgement.notAfter = SecondsOf(X509_get0_notAfter(leaf.get()));
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // The root is the only trusted certificate, and no others are offered for the chain. Errors
    // about the leaf have depth 0.
    X509_STORE_add_cert(store, root.get());
    X509_STORE_CTX_init(ctx, store, leaf.get(), nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    // The given moment takes the place of the clock, which makes the verdict repeatable.
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(moment));
    // At higher levels OpenSSL refuses SHA-1 signatures and 1024-bit keys, which would drown every
    // other verdict here.
    X509_VERIFY_PARAM_set_auth_level(param, 0);
    X509_STORE_CTX_set_verify_cb(ctx, CollectError);
    collected = &judgement.errors;
    // As the callback lets the check go on, a return of 1 does not mean a good chain: the error
    // list is the verdict. A failure that reported nothing gets an entry of its own, or it would
    // pass as accepted.
    if (X509_verify_cert(ctx) != 1 && judgement.errors.empty()) {
        judgement.errors.emplace_back(0, X509_V_ERR_UNSPECIFIED);
    }
    collected = nullptr;
    // The context refers to the store and therefore goes first.
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return judgement;
}

bool SetAsideByTheRules(const Judgement& judgement, int depth, int error, std::int64_t moment,
                        NotAfter notAfter, std::int64_t slack) {
    // Without slack this leaves the exact notAfter, since OpenSSL reports no expiry for a later
    // one. With a moment of 100 and a slack of 2, a notAfter of 98 is still set aside and one of
    // 97 is not.
    return notAfter == NotAfter::kBelongs && depth == 0 && error == X509_V_ERR_CERT_HAS_EXPIRED &&
           judgement.notAfter >= moment - slack;
}

bool OpenSslAcceptsUnderTheRules(const Judgement& judgement, std::int64_t moment, NotAfter notAfter,
                                 std::int64_t slack) {
    // An unreadable certificate has no errors in its list, so the loop below would let it pass.
    if (!judgement.leafParsed || !judgement.rootParsed) return false;
    for (const auto& [depth, error] : judgement.errors) {
        // One error that the rules do not set aside is enough to refuse, whatever the others are.
        if (!SetAsideByTheRules(judgement, depth, error, moment, notAfter, slack)) return false;
    }
    return true;
}

SignedTextVerdict JudgeSignedText(const Bytes& rootDer, const Bytes& leafDer, const Bytes& data,
                                  const Bytes& signature, std::int64_t moment, NotAfter notAfter,
                                  std::int64_t slack) {
    SignedTextVerdict verdict;
    verdict.chain = JudgeChain(rootDer, leafDer, moment);
    verdict.leaf = ParseCertificate(leafDer);
    // Judged apart from the chain, so a caller can tell which of the two failed. Without a
    // readable leaf there is no key, and the signature counts as bad.
    verdict.signatureGood =
        verdict.leaf && OpenSslVerifiesData(X509_get0_pubkey(verdict.leaf.get()), data, signature);
    verdict.chainGood = OpenSslAcceptsUnderTheRules(verdict.chain, moment, notAfter, slack);
    return verdict;
}

// Every piece starts with a space, so the text can be put straight behind a message. It is empty
// if both certificates were read and no error was reported.
std::string Describe(const Judgement& judgement) {
    std::string text = judgement.leafParsed ? "" : " leaf unreadable";
    if (!judgement.rootParsed) text += " root unreadable";
    for (const auto& [depth, error] : judgement.errors) {
        text +=
            " [depth " + std::to_string(depth) + ": " + X509_verify_cert_error_string(error) + "]";
    }
    return text;
}

}  // namespace diff
