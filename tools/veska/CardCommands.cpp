// SPDX-License-Identifier: Apache-2.0
// The commands that need the holder's card: card, pin, sign, cert export,
// seal and open.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Commands.h"
#include "Files.h"
#include "PcscReaders.h"
#include "PinInput.h"
#include "Progress.h"
#include "System.h"
#include "Terminal.h"
#include "platform/SecretBuffer.h"
#include "vkVeskaApp.h"

namespace veska_cli {

namespace {

// Runs the commands that work on a card through the card access library. Each command opens a
// CardSession by way of OpenCard and makes its library calls while that session lives; a result
// code other than 0 becomes a Failure. Input files are read and checked before the card is opened,
// and a PIN is asked for only after it, so nobody types a PIN for a card that is not there.
// Results go out as a Record, except where standard output carries the signature, certificate or
// data itself.
constexpr std::size_t kSignedDataMax = 64 * 1024 * 1024;
constexpr std::size_t kEnvelopeDataMax = 8 * 1024 * 1024;  // the library's limit
// An envelope is taken to be this block, then the data, then the padding. Seal sizes its buffer by
// that sum, and OpenEnvelope uses it to limit what it reads.
constexpr std::size_t kEnvelopeKeyBlock = 128;
constexpr std::size_t kEnvelopePaddingMax = 16;
constexpr std::size_t kSignatureTextLength = 172;
constexpr std::size_t kCertificateCapacity = 4096;

// Adds what the library can tell before a card is opened, and adds nothing when the call fails or
// the text has no "||". A text "3B00||2" gives atr 3B00 and reader_type 2.
void AddProbeText(Record* record) {
    char text[512];
    unsigned length = sizeof text - 1;
    if (vkGetATRAndReaderType(0, text, &length) != 0) return;
    const std::string found(text, length);
    const auto separator = found.find("||");
    if (separator == std::string::npos) return;
    record->Add("atr", found.substr(0, separator));
    record->Add("reader_type", std::stoi(found.substr(separator + 2)));
}

// Fills in what AddProbeText did not. ShowCard skips the probe when a reader is named, so only
// then are the type, index and ATR added here; otherwise the record would get them twice.
void AddHeldCard(const CardOptions& options, Record* record) {
    const std::optional<HeldCard> held = FindHeldCard();
    if (held) record->Add("reader", held->reader);
    if (options.reader) {
        record->Add("reader_type", options.reader->type).Add("reader_index", options.reader->index);
        if (held) record->Add("atr", held->atr);
    }
}

void AddCardInformation(Record* record) {
    char info[1024];
    int length = sizeof info;
    if (vkGetCardInfoFromCard(info, &length) != 0) return;  // not every card model has one
    record->Add("card_information",
                FromGbk(std::string_view(info, static_cast<std::size_t>(length))));
}

// The record of a refused PIN: the field false, and whether the PIN is now
// locked with the tries left when the card told them.
Outcome PinRefused(int code, const char* field, const Printer& printer) {
    Record record;
    record.Add(field, false);
    // A count of 0 gives locked true and retries_left 0. A code that carries no count leaves both
    // fields out, so a reader of the record cannot take "unknown" for "not locked".
    if (const std::optional<int> retries = RetriesLeftOf(code)) {
        record.Add("locked", *retries == 0).Add("retries_left", *retries);
    }
    printer.Print(record);
    return LibraryFailure(code, Exit::kPin);
}

// A failed read is returned as it is; the length is looked at only for a PIN that was really read.
Outcome ReadEightCharacterPin(const PinReader& reader, const char* prompt, Pin* pin) {
    if (Outcome read = reader.Read(prompt, pin); Failed(read)) return read;
    if (!pin->HasEightCharacters()) return PinLengthFailure();
    return {};
}

// The holder's PIN for one card operation. The cards take 8 characters: a PIN
// of another length is refused here, before it could cost a try.
Outcome ReadHolderPin(const CardOptions& options, Pin* pin) {
    return ReadEightCharacterPin(PinReader(options.pinFd), "PIN: ", pin);
}

// One more than the separators found, so "a;b;" counts as three items, the last one empty. The
// separator must not be empty: the search would match at once, never move on and never end. Sign
// refuses such a separator first.
std::size_t CountItems(const Bytes& data, const std::string& separator) {
    std::size_t items = 1;
    auto at = data.begin();
    while ((at = std::search(at, data.end(), separator.begin(), separator.end())) != data.end()) {
        ++items;
        // Steps over the whole separator, so matches do not overlap: "aaa" holds "aa" once.
        at += static_cast<std::ptrdiff_t>(separator.size());
    }
    return items;
}

// The length goes in as the room in the buffer and comes back as the bytes written, hence the
// resize before encoding. The cast of the data size to int cannot overflow, since Sign reads at
// most kSignedDataMax bytes.
Outcome SignWhole(const Bytes& data, const Pin& pin, std::string* text) {
    Bytes signature(256);
    unsigned length = static_cast<unsigned>(signature.size());
    const int rc = vkSignData(data.data(), static_cast<int>(data.size()), signature.data(), &length,
                              pin.c_str());
    if (rc != 0) return LibraryFailure(rc, Exit::kCard);
    signature.resize(length);
    *text = Base64(signature);
    return {};
}

// One signature for each item, in a single library call. The result is already text, so unlike in
// SignWhole it is not encoded here.
Outcome SignItems(const Bytes& data, const std::string& separator, const Pin& pin,
                  std::string* text) {
    const std::size_t items = CountItems(data, separator);
    // Room for a signature and a separator per item, and one byte more: three items with a
    // one-byte separator get 3 * (172 + 1) + 1 = 520 bytes.
    std::string out(items * (kSignatureTextLength + separator.size()) + 1, '\0');
    unsigned length = static_cast<unsigned>(out.size());
    const int rc =
        vkSignMultiData(data.data(), static_cast<int>(data.size()), out.data(), &length,
                        separator.data(), static_cast<int>(separator.size()), pin.c_str(), 1);
    if (rc != 0) return LibraryFailure(rc, Exit::kCard);
    out.resize(length);
    *text = out;
    return {};
}

}  // namespace

// Needs an open card. Unlike the card information, the identifier is required: a failure here ends
// the command.
Outcome AddCertificateId(Record* record) {
    char id[128];
    int length = sizeof id;
    const int rc = vkGetCertIDFromCard(id, &length);
    if (rc != 0) return LibraryFailure(rc, Exit::kCard);
    record->Add("certificate_id", FromGbk(std::string_view(id, static_cast<std::size_t>(length))));
    return {};
}

// The two library calls take their length through different types, int and unsigned, so each
// branch has its own variable. The buffer is cut to the real length only on success; after a
// failure it still has its full capacity and must not be used as a certificate.
Outcome ReadCardCertificate(bool encryption, Bytes* cert) {
    cert->assign(kCertificateCapacity, 0);
    int rc = 0;
    if (encryption) {
        int length = static_cast<int>(cert->size());
        rc = vkGetUserEnvCert(cert->data(), &length);
        if (rc == 0) cert->resize(static_cast<std::size_t>(length));
    } else {
        unsigned length = static_cast<unsigned>(cert->size());
        rc = vkGetUserCert(cert->data(), &length);
        if (rc == 0) cert->resize(length);
    }
    return rc == 0 ? Outcome{} : Outcome{LibraryFailure(rc, Exit::kCard)};
}

namespace {

// Opens the card; with --wait, a card failure (no card yet, a card in use)
// is tried again each time the readers change, until the time is up.
Outcome OpenCard(const CardOptions& options, CardSession* session) {
    using Clock = std::chrono::steady_clock;
    // A steady clock keeps a change of the system time from stretching or cutting the wait. With a
    // wait of 0 the deadline has passed by the first failure, so the card is tried just once.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.waitSeconds);
    if (options.waitSeconds > 0) Trace("waiting up to %d s for a card", options.waitSeconds);
    for (;;) {
        Outcome opened = session->Open(options.reader);
        const auto* failure = std::get_if<Failure>(&opened);
        // Success and failures of any other kind end the loop at once, as a change of readers
        // would not cure them.
        if (failure == nullptr || failure->kind != Exit::kCard) return opened;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // When the time is up, the last attempt's failure is returned, so the user learns the
        // reason and not merely that time ran out.
        if (left.count() <= 0) return opened;
        // The wait is bounded by the time left, so a quiet set of readers cannot hold the command
        // past its deadline.
        WaitForReaderChange(left);
    }
}

}  // namespace

Outcome ShowCard(const CardOptions& options, const Printer& printer) {
    Record record;
    if (!options.reader) AddProbeText(&record);
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    AddHeldCard(options, &record);
    if (Outcome id = AddCertificateId(&record); Failed(id)) return id;
    AddCardInformation(&record);
    if (Outcome items = AddCertificateItems({}, &record); Failed(items)) return items;
    printer.Print(record);
    return {};
}

// A refused PIN still prints a record, with verified false, and the command fails as well. Only a
// PIN of the right length gets as far as the card.
Outcome VerifyPin(const CardOptions& options, const Printer& printer) {
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    Pin pin;
    if (Outcome read = ReadHolderPin(options, &pin); Failed(read)) return read;
    const int rc = vkVerifyPassWD(pin.c_str(), static_cast<int>(pin.size()));
    if (rc != 0) return PinRefused(rc, "verified", printer);
    printer.Print(Record().Add("verified", true));
    return {};
}

Outcome ChangePin(const CardOptions& options, const Printer& printer) {
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    const PinReader reader(options.pinFd);
    Pin oldPin, newPin;
    if (Outcome read = ReadEightCharacterPin(reader, "Current PIN: ", &oldPin); Failed(read)) {
        return read;
    }
    if (Outcome read = ReadEightCharacterPin(reader, "New PIN: ", &newPin); Failed(read)) {
        return read;
    }
    // With a PIN descriptor just two PINs are read, the current one and the new one; the repeat is
    // asked for only at the prompt.
    if (options.pinFd < 0) {  // typed blind: typed twice
        Pin again;
        if (Outcome read = reader.Read("New PIN again: ", &again); Failed(read)) return read;
        // The repeat needs no length check, because it must equal a PIN that has passed one. The
        // comparison comes before the card call, so a typing slip changes nothing on the card.
        if (std::strcmp(again.c_str(), newPin.c_str()) != 0) {
            return ToolFailure(Exit::kPin, "the new PINs differ");
        }
    }
    const int rc = vkChangePassWD(oldPin.c_str(), newPin.c_str());
    if (rc != 0) return PinRefused(rc, "changed", printer);
    printer.Print(Record().Add("changed", true));
    return {};
}

// Without a separator the whole file gets one signature; with one, each item between separators
// gets its own.
Outcome Sign(const CardOptions& options, const std::string& file,
             const std::optional<std::string>& separator, const Printer& printer) {
    if (separator && separator->empty()) return ToolFailure(Exit::kUsage, "empty separator");
    Bytes data;
    if (Outcome read = ReadWholeFile(file, kSignedDataMax, &data); Failed(read)) return read;
    if (data.empty()) return ToolFailure(Exit::kIo, file + ": nothing to sign");
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    Pin pin;
    if (Outcome read = ReadHolderPin(options, &pin); Failed(read)) return read;
    Progress progress;
    progress.Step("signing on the card");
    std::string signature;
    const Outcome signedData =
        separator ? SignItems(data, *separator, pin, &signature) : SignWhole(data, pin, &signature);
    if (Failed(signedData)) return signedData;
    if (printer.Json()) {
        printer.Print(Record().Add("signature", signature));
    } else {
        // Takes the progress line away first, so that it does not mix with the signature on a
        // terminal.
        ClearProgress();
        std::printf("%s\n", signature.c_str());
    }
    return {};
}

Outcome ExportCertificate(const CardOptions& options, const ExportChoice& choice,
                          const Printer& printer) {
    const bool encryption = choice.encryption, pem = choice.pem;
    const std::string& out = choice.out;
    // Refused before the card is opened. PEM and JSON output pass because both are text; JSON
    // carries the DER bytes as Base64.
    if (out == "-" && !pem && !printer.Json() && !choice.binaryToTerminal &&
        StandardOutputIsTerminal()) {
        Failure failure = ToolFailure(Exit::kUsage, "DER is binary: not written to a terminal");
        failure.remedy =
            "add --pem for the text form, -o FILE for a file, or --force-binary to "
            "write it here anyway.";
        return failure;
    }
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    Bytes cert;
    if (Outcome read = ReadCardCertificate(encryption, &cert); Failed(read)) return read;
    const std::string pemText = pem ? ToPemCertificate(cert) : std::string();
    Record record;
    record.Add("certificate", encryption ? "encryption" : "signing");
    record.Add("format", pem ? "pem" : "der").Add("length", static_cast<std::int64_t>(cert.size()));
    // With JSON on standard output the certificate travels inside the record, since raw bytes
    // beside it would break the JSON.
    if (out == "-" && printer.Json()) {
        printer.Print(record.Add("data", pem ? pemText : Base64(cert)));
        return {};
    }
    const Outcome written = pem ? WriteWholeFile(out, pemText) : WriteWholeFile(out, cert);
    if (Failed(written)) return written;
    // When the certificate itself went to standard output, a record after it would become part of
    // the certificate.
    if (out != "-") printer.Print(record.Add("file", out));
    return {};
}

// Seals for the holder of the certificate in certFile, who need not be the holder of the card in
// the reader. No PIN is read.
Outcome Seal(const CardOptions& options, const std::string& certFile, const std::string& in,
             const std::string& out, const Printer& printer) {
    Progress progress;
    Bytes cert, key, data;
    progress.Step("reading the certificate");
    if (Outcome read = ReadCertificate(certFile, &cert); Failed(read)) return read;
    if (Outcome extracted = PublicKeyOf(cert, &key); Failed(extracted)) return extracted;
    progress.Step("reading the data");
    if (Outcome read = ReadWholeFile(in, kEnvelopeDataMax, &data); Failed(read)) return read;
    if (data.empty()) return ToolFailure(Exit::kIo, in + ": nothing to seal");
    CardSession session;  // the card draws the session key
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    progress.Step("sealing");
    // The largest size the envelope can take: 1000 bytes of data get 128 + 1000 + 16 = 1144. The
    // library reports the real length, and the buffer is cut to it before it is written.
    Bytes envelope(kEnvelopeKeyBlock + data.size() + kEnvelopePaddingMax);
    unsigned length = static_cast<unsigned>(envelope.size());
    const int rc = vkSealEnvelope(key.data(), data.data(), static_cast<int>(data.size()),
                                  envelope.data(), &length);
    if (rc != 0) return LibraryFailure(rc, Exit::kCard);
    envelope.resize(length);
    progress.Step("writing the envelope");
    if (Outcome written = WriteWholeFile(out, envelope); Failed(written)) return written;
    if (out != "-") {
        printer.Print(Record()
                          .Add("data_bytes", static_cast<std::int64_t>(data.size()))
                          .Add("envelope_bytes", static_cast<std::int64_t>(envelope.size()))
                          .Add("file", out));
    }
    return {};
}

Outcome OpenEnvelope(const CardOptions& options, const std::string& in, const std::string& out,
                     const Printer& printer) {
    Progress progress;
    Bytes envelope;
    progress.Step("reading the envelope");
    const std::size_t envelopeMax = kEnvelopeKeyBlock + kEnvelopeDataMax + kEnvelopePaddingMax;
    if (Outcome read = ReadWholeFile(in, envelopeMax, &envelope); Failed(read)) return read;
    // An envelope of 128 bytes or fewer has no data behind its key block, so it is refused without
    // troubling the card.
    if (envelope.size() <= kEnvelopeKeyBlock) return ToolFailure(Exit::kIo, in + ": no envelope");
    CardSession session;
    if (Outcome opened = OpenCard(options, &session); Failed(opened)) return opened;
    progress.Step("opening on the card");
    // The data is shorter than its envelope, so a buffer of the envelope's size is enough.
    platform::SecretVector data(envelope.size());
    unsigned length = static_cast<unsigned>(data.size());
    const int rc = vkOpenEnvelope(envelope.data(), static_cast<unsigned>(envelope.size()),
                                  reinterpret_cast<char*>(data.data()), &length);
    if (rc != 0) return LibraryFailure(rc, Exit::kVerification);
    progress.Step("writing the data");
    // Only the first length bytes are data; the buffer is not cut and has unused room behind them.
    // Unlike the envelope in Seal, the opened data is written with WritePrivateFile.
    if (Outcome written = WritePrivateFile(out, data.data(), length); Failed(written)) {
        return written;
    }
    if (out != "-") {
        printer.Print(Record()
                          .Add("envelope_bytes", static_cast<std::int64_t>(envelope.size()))
                          .Add("data_bytes", static_cast<std::int64_t>(length))
                          .Add("file", out));
    }
    return {};
}

}  // namespace veska_cli
