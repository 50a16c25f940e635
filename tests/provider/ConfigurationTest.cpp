// tkvconfig.ini and the certificate files: copies of the provider library,
// each loaded from a folder of its own with its own configuration beside it
// (every copy reads its configuration once, when it is loaded).
#include <filesystem>
#include <fstream>

#include "ProviderTestSupport.h"
#include "platform/DynamicLibrary.h"

namespace {

using provider_test::Bytes;
using provider_test::BytesOf;
using provider_test::Fixture;

namespace fs = std::filesystem;

// The provider library's file name: libTKV.so, TKV.dll on Windows.
std::string TkvFile() { return platform::SharedLibraryFileName("TKV.dll"); }

// A copy of the provider library under `fileName` in a fresh folder, with `ini` (when
// given) as tkvconfig.ini beside it.
class ProviderCopy {
  public:
    ProviderCopy(const std::string& folder, const std::string& fileName, const char* ini)
        : folder_(folder) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(TKV_LIBRARY_PATH, folder_ + "/" + fileName);
        if (ini != nullptr) std::ofstream(folder_ + "/tkvconfig.ini") << ini;
        library_ = platform::DynamicLibrary::LoadFile(folder_ + "/" + fileName);
    }
    ~ProviderCopy() {
        library_.Unload();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ProviderCopy(const ProviderCopy&) = delete;
    ProviderCopy& operator=(const ProviderCopy&) = delete;

    bool Loaded() const { return library_.IsLoaded(); }

    template <typename Function>
    Function* Find(const char* name) const {
        return library_.Find<Function*>(name);
    }

    // Open, verify the PIN, answer a challenge: the signature text, or empty.
    std::string ClientSignature(const Bytes& challenge) const {
        char errText[256] = {};
        char signature[300] = {};
        unsigned length = sizeof signature;
        char random[32] = {};
        if (Find<int(char*)>("TKVInitCard")(errText) != 0 ||
            Find<int(const char*, char*)>("TKVVerifyPassword")("12345678", errText) != 0 ||
            Find<int(const char*, char*, unsigned*, char*, char*)>("TKVCLientSignData")(
                provider_test::Base64(challenge).c_str(), signature, &length, random, errText) !=
                0) {
            return {};
        }
        return std::string(signature, length);
    }

    // The envelope PEM text, or the code.
    int Seal(const char* data, std::string* pem) const {
        char errText[256] = {};
        pem->assign(1000, '\0');
        unsigned length = static_cast<unsigned>(pem->size());
        char initText[256];
        Find<int(char*)>("TKVInitCard")(initText);
        const int rc = Find<int(const char*, char*, unsigned*, char*)>("TKVSealEnvelope")(
            data, pem->data(), &length, errText);
        pem->resize(rc == 0 ? length : 0);
        return rc;
    }

    void Close() const {
        char errText[256];
        while (Find<int(char*)>("TKVCloseCard")(errText) == 0) {
        }
    }

  private:
    std::string folder_;
    platform::DynamicLibrary library_;
};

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
    EXPECT_EQ(copy.Seal("data", &pem), 0);  // env.cer of the working folder
    EXPECT_EQ(SessionKey(pem, "card300-key.pem").size(), 16u);
    copy.Close();
}

TEST_F(Configuration, EmptyRunTypeChoosesTheDoubleEncoder) {
    const ProviderCopy copy(Folder("empty"), TkvFile(), "[common]\nruntype=\n");
    ASSERT_TRUE(copy.Loaded());
    const std::string text = copy.ClientSignature(challenge);
    ASSERT_EQ(text.size(), 232u);
    const Bytes once = provider_test::DecodeWithAlphabet(provider_test::kAlphabetTwo, text);
    EXPECT_TRUE(
        SignedByCard(challenge, provider_test::FromBase64(std::string(once.begin(), once.end()))));
    copy.Close();
}

TEST_F(Configuration, UnderAnotherFileNameTheFileBesideTheLibraryIsNotRead) {
    // On Windows the module "TKV.dll" is then not loaded and the name of the
    // executable stands in: the configuration beside the test program (none).
    const ProviderCopy copy(Folder("renamed"), platform::SharedLibraryFileName("TKVcopy.dll"),
                            "[common]\nruntype=\n");
    ASSERT_TRUE(copy.Loaded());
    EXPECT_EQ(copy.ClientSignature(challenge).size(), 172u);
    copy.Close();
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

TEST_F(Configuration, CertificatesAreLookedForHereThenInTheSystemDirectory) {
    // A system directory of our own that still offers the card client libraries.
    const std::string system = Folder("system");
    fs::remove_all(system);
    fs::create_directories(system);
    for (const auto& entry : fs::directory_iterator(VESKA_DRIVER_DIR)) {
        const fs::path link = system + "/" + entry.path().filename().string();
        std::error_code noLinks;  // Windows allows links to privileged users only
        fs::create_symlink(entry.path(), link, noLinks);
        if (noLinks) fs::copy(entry.path(), link, fs::copy_options::recursive);
    }
    fs::copy_file(Fixture("card300-enc.der"), system + "/onlythere.cer");
    fs::copy_file(Fixture("card300-enc.der"), system + "/both.cer");
    folder_->Put("card400-enc.der", "both.cer");
    setenv("VESKA_SYSTEM_DIR", system.c_str(), 1);

    const ProviderCopy there(Folder("there"), TkvFile(), "[certs]\nenv=onlythere.cer\n");
    std::string pem;
    ASSERT_EQ(there.Seal("data", &pem), 0);
    EXPECT_EQ(SessionKey(pem, "card300-key.pem").size(), 16u);

    const ProviderCopy both(Folder("both"), TkvFile(), "[certs]\nenv=both.cer\n");
    ASSERT_EQ(both.Seal("data", &pem), 0);
    EXPECT_EQ(SessionKey(pem, "card400-key.pem").size(), 16u);  // the current directory's
    EXPECT_TRUE(SessionKey(pem, "card300-key.pem").empty());

    setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    both.Close();
    std::error_code loadedLibraries;  // Windows cannot remove a copy still loaded
    fs::remove_all(system, loadedLibraries);
}

}  // namespace
