// SPDX-License-Identifier: Apache-2.0
// Random certificates for the differential checks, made with OpenSSL, and
// OpenSSL's chain verification as the judge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DifferentialSupport.h"

namespace diff {

struct Root {
    EVP_PKEY* key = nullptr;
    Bytes der;
};

// What kind of CA a root claims to be.
enum class RootCa {
    kCa,               // basicConstraints CA:TRUE, keyUsage keyCertSign
    kNotCa,            // basicConstraints CA:FALSE
    kNoConstraints,    // neither basicConstraints nor keyUsage
    kCriticalUnknown,  // a CA with an unknown critical extension besides
};

struct RootRecipe {
    RootCa ca = RootCa::kCa;
    std::int64_t notBefore = 315532800;  // 1980
    std::int64_t notAfter = 4102444800;  // 2100
    bool foreignIssuer = false;          // an issuer name that is not its subject
};

// A self-signed v3 certificate of the pool key with a subject key
// identifier, as the recipe says (by default a CA valid from 1980 to 2100).
Root MakeRoot(EVP_PKEY* key, const std::string& name, const RootRecipe& recipe = {});

// A root whose own properties OpenSSL holds against it now and then: one in
// four expired or not yet valid in 2000 to 2060, one in eight not a CA, one
// in sixteen with an unknown critical extension or not self-issued.
RootRecipe RandomRootRecipe();

// Roots of the key, each with something OpenSSL may hold against it, and
// whether OpenSSL accepts a leaf valid from 2020 to 2040 under it in 2030.
struct JudgedRoot {
    std::string what;
    Bytes der;
    bool openSslAccepts = false;
};
constexpr std::int64_t kJudgedRootMoment = 1893456000;  // 2030
std::vector<JudgedRoot> JudgedRoots(EVP_PKEY* key);
// The leaf those roots are judged under, of the second pool key.
Bytes LeafUnderJudgedRoots(EVP_PKEY* rootKey);

enum class Signing {
    kRootSha1,         // what the library supports
    kOtherKey,         // the right names, someone else's key
    kRootSha256,       // a digest the library does not use
    kSha256LabelSha1,  // names SHA-256, carries a SHA-1 signature by the root
};

struct LeafRecipe {
    Signing signing = Signing::kRootSha1;
    bool foreignIssuerName = false;  // an issuer name that is not the root's subject
    bool utf8IssuerName = false;     // the root's name with UTF8String values
    int issuerStringType = 0;        // else the root's name in this string type (V_ASN1_...)
    bool version1 = false;           // a v1 certificate: no extensions at all
    bool noAuthorityKeyId = false;
    bool criticalKnownExtensions = false;  // keyUsage and basicConstraints, marked critical
    bool generalizedTime = false;          // validity as GeneralizedTime whatever the year
    bool criticalUnknownExtension = false;
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
    EVP_PKEY* subjectKey = nullptr;
};

LeafRecipe RandomLeafRecipe();

// A moment to check the leaf at: a bound of its validity period, a second
// before or after either bound, a moment inside it, or any moment from 1985
// to 2099.
std::int64_t RandomMoment(const LeafRecipe& recipe);
Bytes MakeLeaf(const Root& root, const LeafRecipe& recipe);

// OpenSSL's chain verification of the leaf under the root at the moment:
// every (depth, error) it reports, with the check continuing past each.
struct Judgement {
    bool leafParsed = false;
    bool rootParsed = false;
    std::vector<std::pair<int, int>> errors;
    std::int64_t notAfter = -1;  // the leaf's, when it parsed
};
Judgement JudgeChain(const Bytes& rootDer, const Bytes& leafDer, std::int64_t moment);
// The errors as text, for failure messages.
std::string Describe(const Judgement& judgement);

// How the library under test reads a leaf's notAfter. The card access
// library (vkVerifyCert, vkVerifyServer, the provider) counts it as part of
// the period; the card client library (GetCertVerified, and so the secure
// module) reads it as OpenSSL does, as past it.
enum class NotAfter { kBelongs, kPast };

// Whether an error OpenSSL reports is one this system's documented rules
// leave aside (docs/differential-checks.md): with NotAfter::kBelongs, a
// leaf that has expired at its notAfter (up to `slack` seconds before the
// moment, for a check that reads the clock itself a little earlier). Every
// other error, about the leaf or the root, is a refusal.
bool SetAsideByTheRules(const Judgement& judgement, int depth, int error, std::int64_t moment,
                        NotAfter notAfter, std::int64_t slack = 0);
// OpenSSL's verdict on the chain under those rules.
bool OpenSslAcceptsUnderTheRules(const Judgement& judgement, std::int64_t moment, NotAfter notAfter,
                                 std::int64_t slack = 0);

// OpenSSL's verdict on a text signed with the leaf's key, with the chain read
// by this system's rules (SetAsideByTheRules).
struct SignedTextVerdict {
    Judgement chain;
    X509Ptr leaf;
    bool chainGood = false;
    bool signatureGood = false;
    bool Good() const { return chainGood && signatureGood; }
};
SignedTextVerdict JudgeSignedText(const Bytes& rootDer, const Bytes& leafDer, const Bytes& data,
                                  const Bytes& signature, std::int64_t moment, NotAfter notAfter,
                                  std::int64_t slack = 0);

}  // namespace diff
