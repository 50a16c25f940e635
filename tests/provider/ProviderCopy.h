// SPDX-License-Identifier: Apache-2.0
// A copy of the provider library loaded from a folder of its own, with its
// own tkvconfig.ini (when given) and the certificate files under the
// default names beside it, as an installation lays them out. Every copy
// reads its configuration once, when it is loaded.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "ProviderFixtures.h"
#include "platform/DynamicLibrary.h"

namespace provider_test {

// The provider library's file name: libTKV.so, TKV.dll on Windows.
inline std::string TkvFile() { return platform::SharedLibraryFileName("TKV.dll"); }

class ProviderCopy {
  public:
    ProviderCopy(const std::string& folder, const std::string& fileName, const char* ini)
        : folder_(folder) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(TKV_LIBRARY_PATH, folder_ + "/" + fileName);
        if (ini != nullptr) std::ofstream(folder_ + "/tkvconfig.ini") << ini;
        PutDefaultCertificates(folder_);
        library_ = platform::DynamicLibrary::LoadFile(folder_ + "/" + fileName);
    }
    ~ProviderCopy() {
        library_.Unload();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ProviderCopy(const ProviderCopy&) = delete;
    ProviderCopy& operator=(const ProviderCopy&) = delete;

    bool Loaded() const { return library_.IsLoaded(); }
    const std::string& Folder() const { return folder_; }
    // A fixture file beside the library, under `name`.
    void Put(const std::string& fixture, const std::string& name) const {
        PutFixture(folder_, fixture, name);
    }

    template <typename Function>
    Function* Find(const char* name) const {
        return library_.Find<Function*>(name);
    }

    int InitCard() const {
        char errText[256] = {};
        return Find<int(char*)>("TKVInitCard")(errText);
    }

    // Open, verify the PIN, answer a challenge: the signature text, or empty.
    std::string ClientSignature(const Bytes& challenge) const {
        char errText[256] = {};
        char signature[300] = {};
        unsigned length = sizeof signature;
        char random[32] = {};
        if (!OpenWithPin() ||
            Find<int(const char*, char*, unsigned*, char*, char*)>("TKVCLientSignData")(
                Base64(challenge).c_str(), signature, &length, random, errText) != 0) {
            return {};
        }
        return std::string(signature, length);
    }

    // Open, verify the PIN, sign the text: the signature text, or empty.
    std::string SignatureText(const std::string& data) const {
        char errText[256] = {};
        char signature[300] = {};
        unsigned length = sizeof signature;
        if (!OpenWithPin() || Find<int(const char*, char*, unsigned*, char*)>("TKVSignData")(
                                  data.c_str(), signature, &length, errText) != 0) {
            return {};
        }
        return std::string(signature, length);
    }

    // The envelope PEM text, or the code.
    int Seal(const char* data, std::string* pem) const {
        char errText[256] = {};
        pem->assign(1000, '\0');
        unsigned length = static_cast<unsigned>(pem->size());
        InitCard();
        const int rc = Find<int(const char*, char*, unsigned*, char*)>("TKVSealEnvelope")(
            data, pem->data(), &length, errText);
        pem->resize(rc == 0 ? length : 0);
        return rc;
    }

    int VerifySignData(const char* data, const std::string& signaturePem) const {
        char errText[256] = {};
        return Find<int(const char*, const char*, char*)>("TKVVerifySignData")(
            data, signaturePem.c_str(), errText);
    }

    // The server's answer checked with the configured server certificate,
    // the card opened first.
    int ClientVerify(const std::string& dataPem, const std::string& signaturePem) const {
        char errText[256] = {};
        InitCard();
        return Find<int(const char*, const char*, const char*, char*)>("TKVClientVerify")(
            dataPem.c_str(), signaturePem.c_str(), nullptr, errText);
    }

    void Close() const {
        char errText[256];
        while (Find<int(char*)>("TKVCloseCard")(errText) == 0) {
        }
    }

  private:
    bool OpenWithPin() const {
        char errText[256] = {};
        return InitCard() == 0 &&
               Find<int(const char*, char*)>("TKVVerifyPassword")("12345678", errText) == 0;
    }

    std::string folder_;
    platform::DynamicLibrary library_;
};

}  // namespace provider_test
