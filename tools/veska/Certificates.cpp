// SPDX-License-Identifier: Apache-2.0
// The commands that need no card: verify, cert verify, cert items and error.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "Commands.h"
#include "Configuration.h"
#include "Files.h"
#include "vkVeskaApp.h"

namespace veska_cli {

namespace {

// Checks signatures and certificates from files and explains result codes, all without a card.
// VerifySignature and VerifyCertificate both test a certificate through CheckAgainstRoot, and a
// check that does not pass goes through Invalid, which prints a record and hands the failure on. A
// signature can be checked without a root, and the record then says so. CertificateItems and
// ExplainCode only look things up and print what they find.
constexpr std::size_t kSignedDataMax = 64 * 1024 * 1024;
constexpr std::size_t kTimeDigits = 14;
constexpr char kNotChecked[] = "not checked";

// Looks at length and digits only: "20251399000000" passes although it has no such month. The
// unsigned char matters, as isdigit is undefined for negative values.
bool IsTimeText(const std::string& text) {
    return text.size() == kTimeDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// No time at all is fine and means now; only a time that is given has to have the right form.
Outcome CheckTimeText(const std::optional<std::string>& at) {
    if (!at || IsTimeText(*at)) return {};
    return ToolFailure(Exit::kUsage, "--at takes a UTC time as YYYYMMDDHHMMSS");
}

// The certificate checked against the root in the file, now or at the moment.
Outcome CheckAgainstRoot(const std::string& rootFile, const Bytes& cert,
                         const std::optional<std::string>& at) {
    Bytes root;
    if (Outcome read = ReadCertificate(rootFile, &root); Failed(read)) return read;
    // A null time asks the library to check against the present moment.
    const int rc = vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                                static_cast<int>(cert.size()), at ? at->c_str() : nullptr);
    return rc == 0 ? Outcome{} : Outcome{LibraryFailure(rc, Exit::kVerification)};
}

// Checks the signer's certificate against its root; *rootUsed names the root,
// or stays empty when there is none to check against.
Outcome CheckSignerCertificate(const Bytes& cert, const SignatureCheck& check,
                               std::optional<std::string>* rootUsed) {
    const SignerRoot root = ChooseSignerRoot(check.root);
    std::error_code ignored;
    // Only a root that was not named may be missing, and the check is then skipped with *rootUsed
    // left empty. A named root that is missing goes on to CheckAgainstRoot, where reading it
    // fails. The error_code form does not throw; a path that cannot be examined counts as missing.
    if (!root.named && !std::filesystem::exists(root.path, ignored)) return {};
    if (Outcome checked = CheckAgainstRoot(root.path, cert, check.at); Failed(checked)) {
        return checked;
    }
    *rootUsed = root.path;
    return {};
}

// A check that did not pass still prints its record: not valid, which part
// failed and why. Failures of another kind (a file, the installation) print
// none. The failure stays the command's outcome.
Outcome Invalid(const char* part, Outcome failed, const Printer& printer) {
    // The outcome must be a failure, or std::get throws.
    const Failure& failure = std::get<Failure>(failed);
    if (failure.kind != Exit::kVerification) return failed;
    printer.Print(Record()
                      .Add("valid", false)
                      .Add("failed", part)
                      .Add("reason", failure.english.empty() ? failure.message : failure.english)
                      .Add("code", failure.code));
    return failed;
}

Outcome ParseCode(const std::string& text, int* code) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *code);
    // The whole text has to be one number that fits an int: "50100x" stops at the x and is
    // refused, as are "+5" and an empty text. A leading minus is accepted.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return ToolFailure(Exit::kUsage, "not a result code: " + text);
    }
    return {};
}

// Has to stand before the include below, whose table is made of these entries.
struct ProviderMessage {
    int code;
    const char* text;
};

#include "ProviderMessageTable.inc"

// The provider's own text of a code (UTF-8), or null for a code that is not
// the provider's.
const char* ProviderMessageOf(int code) {
    // Goes through the table from the start, so the first entry wins if a code is listed twice.
    for (const ProviderMessage& message : kProviderMessages) {
        if (message.code == code) return message.text;
    }
    return nullptr;
}

}  // namespace

// The certificate is checked before the signature, so when both are bad the record names the
// certificate. Unreadable files and a malformed time end the command earlier, without a record.
Outcome VerifySignature(const SignatureCheck& check, const Printer& printer) {
    if (Outcome at = CheckTimeText(check.at); Failed(at)) return at;
    Bytes cert, key, data, signature;
    if (Outcome read = ReadCertificate(check.cert, &cert); Failed(read)) return read;
    if (Outcome read = ReadWholeFile(check.file, kSignedDataMax, &data); Failed(read)) return read;
    if (data.empty()) return ToolFailure(Exit::kIo, check.file + ": no data");
    if (Outcome read = ReadSignature(check.signature, &signature); Failed(read)) return read;
    std::optional<std::string> rootUsed;
    if (Outcome checked = CheckSignerCertificate(cert, check, &rootUsed); Failed(checked)) {
        return Invalid("certificate", checked, printer);
    }
    if (Outcome extracted = PublicKeyOf(cert, &key); Failed(extracted)) return extracted;
    const int rc = vkVerifyData(key.data(), static_cast<int>(key.size()), data.data(),
                                static_cast<int>(data.size()), signature.data(),
                                static_cast<int>(signature.size()));
    if (rc != 0) return Invalid("signature", LibraryFailure(rc, Exit::kVerification), printer);
    Record record;
    record.Add("valid", true).Add("signature", "valid");
    // Here valid speaks for the signature alone, and the certificate field tells the reader that
    // no root was there to check against.
    if (!rootUsed) {
        printer.Print(record.Add("certificate", kNotChecked));
        return {};
    }
    record.Add("certificate", "valid").Add("root", *rootUsed);
    // The time is reported only along with a root, since the certificate check is the only step
    // that uses it.
    if (check.at) record.Add("at", *check.at);
    printer.Print(record);
    return {};
}

// Unlike in VerifySignature the root is required: a root file that cannot be read is a failure,
// not a skipped check.
Outcome VerifyCertificate(const std::string& rootFile, const std::string& certFile,
                          const std::optional<std::string>& at, const Printer& printer) {
    if (Outcome checked = CheckTimeText(at); Failed(checked)) return checked;
    Bytes cert;
    if (Outcome read = ReadCertificate(certFile, &cert); Failed(read)) return read;
    if (Outcome checked = CheckAgainstRoot(rootFile, cert, at); Failed(checked)) {
        return Invalid("certificate", checked, printer);
    }
    Record record;
    record.Add("valid", true).Add("certificate", "valid");
    if (at) record.Add("at", *at);
    printer.Print(record);
    return {};
}

// Uses the same AddCertificateItems as ShowCard, here with the bytes of a certificate file instead
// of an empty argument.
Outcome CertificateItems(const std::string& certFile, const Printer& printer) {
    Bytes cert;
    if (Outcome read = ReadCertificate(certFile, &cert); Failed(read)) return read;
    Record record;
    if (Outcome items = AddCertificateItems(cert, &record); Failed(items)) return items;
    printer.Print(record);
    return {};
}

Outcome ExplainCode(const std::string& text, const Printer& printer) {
    int code = 0;
    if (Outcome parsed = ParseCode(text, &code); Failed(parsed)) return parsed;
    Record record;
    record.Add("code", code);
    // The provider's table is asked first. Any code it does not list is put down to the card
    // access library, so every number that parses gets a record.
    if (const char* providerText = ProviderMessageOf(code)) {
        record.Add("library", "provider").Add("message", providerText);
    } else {
        record.Add("library", "card access").Add("message", CardMessage(code));
    }
    printer.Print(record);
    return {};
}

}  // namespace veska_cli
