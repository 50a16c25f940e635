// SPDX-License-Identifier: Apache-2.0
// tkvconfig.ini and the certificate files: copies of the provider library,
// each loaded from a folder of its own with its own configuration and
// certificate files beside it (every copy reads its configuration once, when
// it is loaded).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProviderCopy.h"
#include "ProviderTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "provider/ProviderConfig.h"

namespace {

using provider_test::Bytes;
using provider_test::BytesOf;
using provider_test::Fixture;
using provider_test::ProviderCopy;
using provider_test::TkvFile;

namespace fs = std::filesystem;

class Configuration : public provider_test::ProviderBench {
  protected:
    std::string Folder(const char* name) const { return folder_->Path() + "-" + name; }

    bool SignedByCard(const Bytes& data, const Bytes& signature) {
        return test::VerifiesWithCertificate(test::ReadFileBytes(Fixture("card300-sign.der")), data,
                                             signature.data(), signature.size());
    }

    // The session key of the envelope opened with OpenSSL and the key file.
    static Bytes SessionKey(const std::string& pem, const std::string& keyFile) {
        const Bytes envelope = provider_test::FromBase64(pem);
        if (envelope.size() < 128) return {};
        EVP_PKEY* key = test::LoadPrivateKey(Fixture(keyFile));
        const Bytes sessionKey =
            test::RsaPkcs1(key, Bytes(envelope.begin(), envelope.begin() + 128), false);
        EVP_PKEY_free(key);
        return sessionKey;
    }

    const Bytes challenge = BytesOf("server-nonce");
};

TEST_F(Configuration, WithoutAFileTheDefaultsApply) {
    const ProviderCopy copy(Folder("none"), TkvFile(), nullptr);
    ASSERT_TRUE(copy.Loaded());
    const std::string text = copy.ClientSignature(challenge);
    ASSERT_EQ(text.size(), 172u);
    EXPECT_TRUE(SignedByCard(challenge,
                             provider_test::DecodeWithAlphabet(provider_test::kAlphabetOne, text)));
    std::string pem;
    EXPECT_EQ(copy.Seal("data", &pem), 0);  // env.cer beside the library
    EXPECT_EQ(SessionKey(pem, "card300-key.pem").size(), 16u);
    copy.Close();
}

// Every runtype but "11", an empty one too, chooses the double encoder: the
// client answer is encoded twice (232 symbols), the signature of
// TKVSignData once in the double encoder's alphabet (172).
TEST_F(Configuration, OtherRunTypesChooseTheDoubleEncoder) {
    const std::string data = "declaration 2026";
    for (const char* ini :
         {"[common]\nruntype=\n", "[common]\nruntype = 12\n", "[common]\nruntype=011\n"}) {
        const ProviderCopy copy(Folder("double"), TkvFile(), ini);
        ASSERT_TRUE(copy.Loaded()) << ini;
        const std::string client = copy.ClientSignature(challenge);
        ASSERT_EQ(client.size(), 232u) << ini;
        const Bytes once = provider_test::DecodeWithAlphabet(provider_test::kAlphabetTwo, client);
        EXPECT_TRUE(SignedByCard(challenge,
                                 provider_test::FromBase64(std::string(once.begin(), once.end()))))
            << ini;
        const std::string text = copy.SignatureText(data);
        ASSERT_EQ(text.size(), 172u) << ini;
        EXPECT_TRUE(SignedByCard(
            BytesOf(data), provider_test::DecodeWithAlphabet(provider_test::kAlphabetTwo, text)))
            << ini;
        copy.Close();
    }
}

// Under another file name the module "TKV.dll" is not loaded as such and the
// configuration beside the executable (the test program's: none) stands in.
// Windows file names differ only in case when they are the same file.
TEST_F(Configuration, IsReadBesideTheLibraryOnlyUnderItsOwnFileName) {
    const struct {
        const char* fileName;
        bool ownConfiguration;
    } cases[] = {
#ifdef _WIN32
        {"TKV.dll", true},
        {"tkv.dll", true},
        {"Tkv.DLL", true},
        {"TKVcopy.dll", false},
#else
        {"libTKV.so", true},
        {"libtkv.so", false},
        {"libTKVcopy.so", false},
#endif
    };
    for (const auto& c : cases) {
        // An empty runtype beside the library chooses the double encoder.
        const ProviderCopy copy(Folder("named"), c.fileName, "[common]\nruntype=\n");
        ASSERT_TRUE(copy.Loaded()) << c.fileName;
        EXPECT_EQ(copy.ClientSignature(challenge).size(), c.ownConfiguration ? 232u : 172u)
            << c.fileName;
        copy.Close();
    }
}

TEST_F(Configuration, CertificateNamesComeFromTheFile) {
    const ProviderCopy copy(Folder("names"), TkvFile(),
                            "[certs]\nenv = absent.cer\n[common]\nruntype = 11\n");
    std::string pem;
    EXPECT_EQ(copy.Seal("data", &pem), 54050);
    const ProviderCopy emptyName(Folder("emptyname"), TkvFile(), "[certs]\nenv=\n");
    EXPECT_EQ(emptyName.Seal("data", &pem), 54050);
    copy.Close();
}

// The verify, server and root keys each name the certificate their export
// uses: a signature by the named certificate's key passes, one that only
// the default file (still beside the library) would accept fails.
TEST_F(Configuration, VerifyServerAndRootNameTheCertificatesUsed) {
    enum class Check { kVerifySignData, kClientVerify };
    const struct {
        const char* what;
        const char* ini;
        Check check;
        const char* signerKey;
        bool passes;
    } cases[] = {
        {"verify: the named key", "[certs]\nverify=chosen.cer\n", Check::kVerifySignData,
         "card300-key.pem", true},
        {"verify: not the default", "[certs]\nverify=chosen.cer\n", Check::kVerifySignData,
         "server-key.pem", false},
        {"server: the named key", "[certs]\nserver=chosen.cer\n", Check::kClientVerify,
         "card300-key.pem", true},
        {"server: not the default", "[certs]\nserver=chosen.cer\n", Check::kClientVerify,
         "server-key.pem", false},
        // foreign.cer is issued by the other CA: it passes only under a root
        // that names that CA.
        {"root: the named anchor (verify)", "[certs]\nroot=other.cer\nverify=foreign.cer\n",
         Check::kVerifySignData, "verify-key.pem", true},
        {"root: not the default (verify)", "[certs]\nverify=foreign.cer\n", Check::kVerifySignData,
         "verify-key.pem", false},
        {"root: the named anchor (server)", "[certs]\nroot=other.cer\nserver=foreign.cer\n",
         Check::kClientVerify, "verify-key.pem", true},
        {"root: not the default (server)", "[certs]\nserver=foreign.cer\n", Check::kClientVerify,
         "verify-key.pem", false},
    };
    const Bytes data = BytesOf("server declaration");
    for (const auto& c : cases) {
        const ProviderCopy copy(Folder("keys"), TkvFile(), c.ini);
        copy.Put("card300-sign.der", "chosen.cer");
        copy.Put("other-ca.der", "other.cer");
        copy.Put("verify-other-issuer.der", "foreign.cer");
        EVP_PKEY* key = test::LoadPrivateKey(Fixture(c.signerKey));
        ASSERT_NE(key, nullptr) << c.what;
        const std::string signature = provider_test::Base64(test::SignSha1(key, data));
        EVP_PKEY_free(key);
        const int rc = c.check == Check::kVerifySignData
                           ? copy.VerifySignData("server declaration", signature)
                           : copy.ClientVerify(provider_test::Base64(data), signature);
        EXPECT_EQ(rc == 0, c.passes) << c.what << ": " << rc;
        copy.Close();
    }
}

// Where a certificate file may lie for the provider to use it.
enum class Place { kWorkingFolder, kLibraryFolder, kProgramFolder, kSystemDirectory };

// Files of one name put into some of the places, removed again when the
// object goes.
class PlacedFiles {
  public:
    PlacedFiles(std::string name, std::vector<std::string> folders)
        : name_(std::move(name)), folders_(std::move(folders)) {}
    ~PlacedFiles() { RemoveAll(); }
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;

    void Put(Place place, const std::string& fixture) const {
        provider_test::PutFixture(folders_[static_cast<std::size_t>(place)], fixture, name_);
    }
    void RemoveAll() const {
        for (const std::string& folder : folders_) {
            std::error_code absent;
            fs::remove(folder + "/" + name_, absent);
        }
    }

  private:
    std::string name_;
    std::vector<std::string> folders_;
};

// A relative name: beside the library, then beside the program, then in the
// system directory; never in the working folder. An absolute name as given.
TEST_F(Configuration, CertificatesAreLookedUpBesideTheLibraryThenTheProgramThenTheSystemDirectory) {
    const provider_test::SystemFolder system(Folder("system"));
    const std::string name = "lookup-" + std::to_string(getpid()) + ".cer";
    const ProviderCopy copy(Folder("lookup"), TkvFile(), ("[certs]\nenv=" + name + "\n").c_str());
    const PlacedFiles files(
        name, {folder_->Path(), copy.Folder(), platform::ExecutableFolder(), system.Path()});
    struct Placement {
        Place place;
        const char* card;
    };
    const struct {
        const char* what;
        std::vector<Placement> placements;
        const char* sealedFor;  // the card whose key opens the envelope; null: 54050
    } cases[] = {
        {"working folder only", {{Place::kWorkingFolder, "card300"}}, nullptr},
        {"system directory only", {{Place::kSystemDirectory, "card300"}}, "card300"},
        {"program before system directory",
         {{Place::kProgramFolder, "card400"}, {Place::kSystemDirectory, "card300"}},
         "card400"},
        {"library before program",
         {{Place::kLibraryFolder, "card300"}, {Place::kProgramFolder, "card400"}},
         "card300"},
        {"library, not working folder",
         {{Place::kLibraryFolder, "card400"}, {Place::kWorkingFolder, "card300"}},
         "card400"},
    };
    for (const auto& c : cases) {
        files.RemoveAll();
        for (const Placement& p : c.placements)
            files.Put(p.place, std::string(p.card) + "-enc.der");
        std::string pem;
        const int rc = copy.Seal("data", &pem);
        if (c.sealedFor == nullptr) {
            EXPECT_EQ(rc, 54050) << c.what;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.what;
        EXPECT_EQ(SessionKey(pem, std::string(c.sealedFor) + "-key.pem").size(), 16u) << c.what;
    }

    // An absolute name is taken as it is, even in the working folder.
    files.RemoveAll();
    files.Put(Place::kWorkingFolder, "card400-enc.der");
    const std::string absolute = folder_->Path() + "/" + name;
    const ProviderCopy named(Folder("absolute"), TkvFile(),
                             ("[certs]\nenv=" + absolute + "\n").c_str());
    std::string pem;
    ASSERT_EQ(named.Seal("data", &pem), 0);
    EXPECT_EQ(SessionKey(pem, "card400-key.pem").size(), 16u);
    named.Close();
    copy.Close();
}

// The working folder holds another CA's certificate as root.cer: a signer
// that CA vouches for must not pass. The root beside the library is the one
// used, as a copy with that CA beside it shows.
TEST_F(Configuration, ARootPlantedInTheWorkingFolderIsNotUsed) {
    EVP_PKEY* signerKey = test::LoadPrivateKey(Fixture("verify-key.pem"));
    ASSERT_NE(signerKey, nullptr);
    const Bytes data = BytesOf("declaration by the other CA's holder");
    const std::string signature = provider_test::Base64(test::SignSha1(signerKey, data));
    EVP_PKEY_free(signerKey);
    const std::string text(data.begin(), data.end());
    const char* ini = "[certs]\nverify=foreign.cer\n";

    const ProviderCopy installed(Folder("installed"), TkvFile(), ini);
    installed.Put("verify-other-issuer.der", "foreign.cer");
    EXPECT_NE(installed.VerifySignData(text.c_str(), signature), 0);

    const ProviderCopy trustsOtherCa(Folder("otherca"), TkvFile(), ini);
    trustsOtherCa.Put("verify-other-issuer.der", "foreign.cer");
    trustsOtherCa.Put("other-ca.der", "root.cer");
    EXPECT_EQ(trustsOtherCa.VerifySignData(text.c_str(), signature), 0);
}

// Module file names compare as the file system compares them.
TEST(ModuleFileNames, CompareWithoutCaseOnlyOnWindows) {
    const struct {
        const char* a;
        const char* b;
        bool sameOnWindows;
    } cases[] = {
        {"TKV.dll", "TKV.dll", true},
        {"tkv.dll", "TKV.dll", true},
        {"TKV.DLL", "tkv.dll", true},
        {"TKV.dl", "TKV.dll", false},
        {"TKVX.dll", "TKV.dll", false},
        {"TKV.dll", "TKV_dll", false},
        // Two GBK characters whose second bytes are "A" and "a": not one
        // character in two cases.
        {"\x81\x41.dll", "\x81\x61.dll", false},
        {"\xB0\xA1.dll", "\xB0\xA1.DLL", true},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const bool expected = c.sameOnWindows;
#else
        const bool expected = std::string(c.a) == c.b;
#endif
        EXPECT_EQ(tkv::SameModuleFileName(c.a, c.b), expected) << c.a << " " << c.b;
        EXPECT_EQ(tkv::SameModuleFileName(c.b, c.a), expected) << c.b << " " << c.a;
    }
}

// The provider counts itself as loaded under its own name when the loader
// took it by its versioned name (libTKV.so.1), and under no other name.
TEST(ModuleFileNames, AVersionAfterTheLibraryNameIsTheLibraryElsewhereThanWindows) {
    const struct {
        const char* loaded;
        bool isOwnOnPosix;
    } cases[] = {
        {"libTKV.so", true},      {"libTKV.so.1", true},   {"libTKV.so.1.0.2", true},
        {"libTKV.so.12", true},   {"libTKV.so.", false},   {"libTKV.so.1.", false},
        {"libTKV.so..1", false},  {"libTKV.so.1a", false}, {"libTKV.so.x", false},
        {"libTKVC.so.1", false},  {"libTKV.sox", false},   {"libtkv.so.1", false},
        {"libTKV.so.1/x", false}, {"xlibTKV.so.1", false},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const bool expected = std::string(c.loaded) == "libTKV.so";
#else
        const bool expected = c.isOwnOnPosix;
#endif
        EXPECT_EQ(tkv::IsModuleFileName(c.loaded, "libTKV.so"), expected) << c.loaded;
    }
#ifdef _WIN32
    EXPECT_TRUE(tkv::IsModuleFileName("tkv.DLL", "TKV.dll"));
    EXPECT_FALSE(tkv::IsModuleFileName("TKV.dll.1", "TKV.dll"));
#endif
}

// A certificate file's bytes are held in a block of exactly their size, so
// that a read past them is a read past the block; a longer file is refused.
TEST(CertificateFiles, AreHeldInABlockOfExactlyTheirSize) {
    std::string folder = (fs::temp_directory_path() / "veska-certfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::vector<unsigned char> der = test_support::ReadFileBytes(Fixture("card300-enc.der"));
    const std::string path = folder + "/env.cer";
    test_support::WriteFileBytes(path, der);
    tkv::CertificateBytes certificate;
    EXPECT_EQ(tkv::ReadCertFile(path, &certificate), 0);
    EXPECT_EQ(certificate.length, static_cast<int>(der.size()));
    EXPECT_EQ(certificate.bytes, der);
    EXPECT_EQ(certificate.bytes.capacity(), der.size());

    std::vector<unsigned char> tooLong = der;
    tooLong.resize(tkv::kCertificateSize + 1, 0);
    test_support::WriteFileBytes(path, tooLong);
    EXPECT_EQ(tkv::ReadCertFile(path, &certificate), 54050);
    fs::remove_all(folder);
}

}  // namespace
