// SPDX-License-Identifier: Apache-2.0
// Files the commands read and write; "-" stands for standard input or output.
#pragma once

#include <cstddef>
#include <string>

#include "Library.h"
#include "Output.h"

namespace veska_cli {

// True when the path names a regular file (links followed).
bool FileExists(const std::string& path);

// Reads the whole file; an I/O failure when it cannot be read or holds more
// than maxBytes.
Outcome ReadWholeFile(const std::string& path, std::size_t maxBytes, Bytes* bytes);
Outcome WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t length);
inline Outcome WriteWholeFile(const std::string& path, const Bytes& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size());
}
inline Outcome WriteWholeFile(const std::string& path, const std::string& text) {
    return WriteWholeFile(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// Writes a file that only its owner may read (mode 0600), for secrets such as
// opened plaintext: into a new temporary file in the same folder, renamed to
// the path at the end. A symbolic link at the path is replaced, never
// followed, and a failure leaves no file behind (an earlier file at the path
// stays as it was). "-" writes to standard output.
Outcome WritePrivateFile(const std::string& path, const unsigned char* bytes, std::size_t length);

// A certificate file as DER: DER as it is, or PEM ("-----BEGIN CERTIFICATE-----"
// armour) or bare base64 decoded. An I/O failure unless the DER element its
// header announces lies wholly within the bytes read (a file cut short, or a
// header of a form the libraries do not read), so that no library call reads
// past them.
Outcome ReadCertificate(const std::string& path, Bytes* der);
// A signature file: base64 text as veska sign prints it, or the 128 bytes.
Outcome ReadSignature(const std::string& path, Bytes* signature);
// The DER certificate in PEM armour, 64 characters a line.
std::string ToPemCertificate(const Bytes& der);
// Text of a file without whitespace (signatures, base64).
std::string WithoutWhitespace(const Bytes& bytes);

}  // namespace veska_cli
