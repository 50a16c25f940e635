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

// A self-signed CA certificate (v3, CA:TRUE, keyCertSign) of the pool key,
// valid from 1980 to 2100.
Root MakeRoot(EVP_PKEY* key, const std::string& name);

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
    bool generalizedTime = false;    // validity as GeneralizedTime whatever the year
    bool criticalUnknownExtension = false;
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
    EVP_PKEY* subjectKey = nullptr;
};

LeafRecipe RandomLeafRecipe();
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

// OpenSSL's verdict on a text signed with the leaf's key, with the chain read
// by this system's rules: the root's own properties aside, the leaf's notAfter
// inside its validity (up to `slack` seconds before the moment, for a check
// that reads the clock itself a little earlier).
struct SignedTextVerdict {
    Judgement chain;
    X509Ptr leaf;
    bool chainGood = false;
    bool signatureGood = false;
    bool Good() const { return chainGood && signatureGood; }
};
SignedTextVerdict JudgeSignedText(const Bytes& rootDer, const Bytes& leafDer, const Bytes& data,
                                  const Bytes& signature, std::int64_t moment,
                                  std::int64_t slack = 0);

}  // namespace diff
