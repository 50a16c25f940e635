// SPDX-License-Identifier: Apache-2.0
// What the veska tool reads from its user: the --reader text, a signature
// file and a certificate file (DER, PEM armour or bare base64), each file
// written from the input and read by the tool's own code. The certificate
// the tool keeps then goes, in a block of exactly its size, through the
// calls the tool makes with it: the check against the fixtures' root, the
// public key, the holder items and the verification of the signature.
#include <cstdint>
#include <filesystem>
#include <string>

#include "Files.h"
#include "FuzzSupport.h"
#include "Library.h"
#include "platform/DerHeader.h"
#include "vkVeskaApp.h"

namespace {

namespace fs = std::filesystem;

using veska_cli::Bytes;

const fs::path* gFolder = nullptr;
Bytes gRoot;

// A parsed name prints back to a text that parses to it again.
void ParseReader(const std::string& text) {
    const auto name = veska_cli::ParseReaderName(text);
    if (!name) return;
    const auto again =
        veska_cli::ParseReaderName(std::to_string(name->type) + ":" + std::to_string(name->index));
    if (!again || again->type != name->type || again->index != name->index) __builtin_trap();
}

// The file as the tool reads it, or nothing.
template <typename Read>
bool ReadFile(const char* name, const fuzz::Bytes& content, Read read, Bytes* out) {
    const fs::path file = *gFolder / name;
    fuzz::WriteFile(file, content);
    return !veska_cli::Failed(read(file.string(), out));
}

// The tool's calls with a certificate it accepted. A vector made by copying
// holds exactly its size, so a read past the certificate is seen.
void UseCertificate(const Bytes& read, const Bytes* signature, const std::string& data) {
    const Bytes cert(read);
    if (platform::DerElementSize(cert.data(), cert.size()) == 0) __builtin_trap();
    vkVerifyCert(gRoot.data(), static_cast<int>(gRoot.size()), cert.data(),
                 static_cast<int>(cert.size()), nullptr);
    veska_cli::Record record;
    veska_cli::AddCertificateItems(cert, &record);
    Bytes key;
    if (veska_cli::Failed(veska_cli::PublicKeyOf(cert, &key)) || signature == nullptr) return;
    if (key.size() != 128) __builtin_trap();
    vkVerifyData(key.data(), static_cast<int>(key.size()),
                 reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
                 signature->data(), static_cast<int>(signature->size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    gFolder = fuzz::MakeScratchFolder("veska-fuzz-cli-");
    if (gFolder == nullptr) __builtin_trap();
    if (veska_cli::Failed(veska_cli::ReadCertificate(VESKA_FUZZ_FIXTURES "/root.der", &gRoot))) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string reader = fuzz::TakeText(input, 64);
    const fuzz::Bytes signatureFile = fuzz::TakePart(input, 1024);
    const fuzz::Bytes certificateFile = input.ConsumeRemainingBytes<std::uint8_t>();

    ParseReader(reader);
    Bytes signature;
    const bool hasSignature =
        ReadFile("signature", signatureFile, veska_cli::ReadSignature, &signature);
    Bytes cert;
    if (ReadFile("certificate", certificateFile, veska_cli::ReadCertificate, &cert)) {
        UseCertificate(cert, hasSignature ? &signature : nullptr, reader);
    }
    return 0;
}
