// SPDX-License-Identifier: Apache-2.0
#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "System.h"
#include "Terminal.h"
#include "platform/DerHeader.h"

namespace veska_cli {

// Moves whole files between disk or the standard streams and memory, and turns certificate and
// signature files into plain bytes. ReadCertificate and ReadSignature first load the file through
// ReadWholeFile with a size limit, then decide from the content, not the file name, which form it
// has. Errors come back as I/O failures that start with the path. FileExists uses the overload
// that takes an error code, so a path that cannot be examined counts as absent instead of
// throwing.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

namespace {

// 65536 bytes; a file of exactly this size is still accepted.
constexpr std::size_t kCertificateMax = 64 * 1024;
constexpr std::size_t kSignatureFileMax = 64 * 1024;
constexpr std::size_t kRawSignatureLength = 128;
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----";

// Lets one File type hold both opened files and the process's own streams, which must stay open
// for later use. It cannot report a failed close, so writers flush and test the result beforehand.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != stdin && file != stdout) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
    // The first letter of the mode picks the stream: 'r' gives standard input, anything else
    // standard output, with the progress display cleared first.
    if (path == "-") {
        if (mode[0] != 'r') ClearProgress();
        return File(mode[0] == 'r' ? stdin : stdout);
    }
    // A failed open yields an empty File, and its closer is not run for a null pointer.
    return File(std::fopen(path.c_str(), mode));
}

Failure IoFailure(const std::string& path, const char* what) {
    return ToolFailure(Exit::kIo, path + ": " + what);
}

// The DER certificate must hold the whole element its header announces.
Outcome CheckWholeDerElement(const std::string& path, const Bytes& der) {
    // Zero is the sign that no whole element was found.
    if (platform::DerElementSize(der.data(), der.size()) != 0) return {};
    return IoFailure(path, ("not a whole DER certificate: its header is malformed or announces "
                            "more than the " +
                            std::to_string(der.size()) + " bytes there are")
                               .c_str());
}

// True when every byte is a base64 symbol, padding or white space. The
// library's decoder does not look at the symbols, so 128 raw signature bytes
// whose length without white space is a multiple of 4 would decode too.
bool IsBase64Text(const Bytes& bytes) {
    // An empty file passes this test too; ReadSignature still refuses it, because FromBase64 fails
    // on empty text.
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
               (byte >= '0' && byte <= '9') || byte == '+' || byte == '/' || byte == '=' ||
               byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
    });
}

}  // namespace

Outcome ReadWholeFile(const std::string& path, std::size_t maxBytes, Bytes* bytes) {
    File file = OpenFile(path, "rb");
    if (!file) return IoFailure(path, std::strerror(errno));
    // Comes after the open, so a file that cannot be opened leaves the caller's bytes untouched.
    // Later failures may leave a part of the file in them.
    bytes->clear();
    unsigned char chunk[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        // Tested before the chunk is added, so bytes never grows past the limit. With a limit of
        // 65536, a file of 70000 bytes fills one chunk, then fails on the remaining 4464.
        if (bytes->size() + got > maxBytes) {
            return IoFailure(path, ("larger than " + std::to_string(maxBytes) + " bytes").c_str());
        }
        bytes->insert(bytes->end(), chunk, chunk + got);
        // A short count means either the end of the file or an error; ferror after the loop tells
        // them apart.
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) return IoFailure(path, "read error");
    Trace("read %s (%zu bytes)", path == "-" ? "standard input" : path.c_str(), bytes->size());
    return {};
}

Outcome WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t length) {
    // "wb" empties an existing file at once, so a write that fails later does not bring the old
    // content back.
    File file = OpenFile(path, "wb");
    if (!file) return IoFailure(path, std::strerror(errno));
    // The flush brings out errors, such as a full disk, that fwrite alone may hide while the data
    // is still buffered.
    if (std::fwrite(bytes, 1, length, file.get()) != length || std::fflush(file.get()) != 0) {
        return IoFailure(path, "write error");
    }
    Trace("wrote %s (%zu bytes)", path == "-" ? "standard output" : path.c_str(), length);
    return {};
}

Outcome WritePrivateFile(const std::string& path, const unsigned char* bytes, std::size_t length) {
    if (path == "-") return WriteWholeFile(path, bytes, length);
    int error = 0;
    if (ReplaceWithPrivateFile(path, bytes, length, &error)) {
        Trace("wrote %s (%zu bytes, mode 0600)", path.c_str(), length);
        return {};
    }
    return IoFailure(path, std::strerror(error));
}

// Drops the same four white space characters that IsBase64Text lets through.
std::string WithoutWhitespace(const Bytes& bytes) {
    std::string text;
    for (const unsigned char byte : bytes) {
        if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t')
            text += static_cast<char>(byte);
    }
    return text;
}

Outcome ReadCertificate(const std::string& path, Bytes* der) {
    Bytes bytes;
    if (Outcome read = ReadWholeFile(path, kCertificateMax, &bytes); Failed(read)) return read;
    // Must come before bytes[0] is read.
    if (bytes.empty()) return IoFailure(path, "empty file");
    // 0x30 is also the character '0', but bare base64 of a certificate does not start with it: the
    // first six bits of 0x30 are 12, the letter M.
    if (bytes[0] == 0x30) {  // a DER SEQUENCE
        *der = std::move(bytes);
        return CheckWholeDerElement(path, *der);
    }
    std::string text(bytes.begin(), bytes.end());
    // Text before the begin line is skipped, and of several certificates in one file the first is
    // taken.
    const auto begin = text.find(kPemBegin);
    if (begin != std::string::npos) {
        const auto bodyStart = begin + std::strlen(kPemBegin);
        const auto end = text.find(kPemEnd, bodyStart);
        if (end == std::string::npos) return IoFailure(path, "PEM armour without its end line");
        text = text.substr(bodyStart, end - bodyStart);
    }
    const std::string base64 = WithoutWhitespace(Bytes(text.begin(), text.end()));
    if (!FromBase64(base64, der) || der->empty()) {
        return IoFailure(path, "neither a DER nor a PEM certificate");
    }
    // Base64 that decodes to something other than a whole DER element is turned away here.
    return CheckWholeDerElement(path, *der);
}

Outcome ReadSignature(const std::string& path, Bytes* signature) {
    Bytes bytes;
    if (Outcome read = ReadWholeFile(path, kSignatureFileMax, &bytes); Failed(read)) return read;
    const bool isText = IsBase64Text(bytes);
    // Text is tried first, so a file of 128 base64 characters is decoded and never taken as a raw
    // signature.
    if (isText && FromBase64(WithoutWhitespace(bytes), signature)) return {};
    if (!isText && bytes.size() == kRawSignatureLength) {
        *signature = std::move(bytes);
        return {};
    }
    return ToolFailure(Exit::kIo, path + ": no signature (neither base64 nor 128 bytes)");
}

std::string ToPemCertificate(const Bytes& der) {
    const std::string base64 = Base64(der);
    std::string pem = std::string(kPemBegin) + "\n";
    // 1336 characters of base64 make 20 lines of 64 and a last one of 56.
    for (std::size_t at = 0; at < base64.size(); at += 64) pem += base64.substr(at, 64) + "\n";
    return pem + kPemEnd + "\n";
}

}  // namespace veska_cli
