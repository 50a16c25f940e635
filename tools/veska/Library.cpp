// SPDX-License-Identifier: Apache-2.0
#include "Library.h"

#include <algorithm>
#include <charconv>

#include "CardDiagnosis.h"
#include "Configuration.h"
#include "Remedies.h"
#include "Terminal.h"
#include "platform/DerHeader.h"
#include "platform/DynamicLibrary.h"
#include "platform/TextCodePage.h"
#include "vkVeskaApp.h"

namespace veska_cli {

// Wraps the card library's C functions in C++ types: text goes from GBK to UTF-8, buffers become
// strings or Bytes, and nonzero return codes become a Failure. LibraryFailure is the common path
// for those codes and picks the exit kind, message, remedy and tries left. CardSession owns an
// opened card and closes it in its destructor. Calls that fill a buffer take its capacity in a
// length variable and leave the used length there. Text that cannot be converted is kept as it is.
std::string FromGbk(std::string_view gbk) {
    std::string utf8;
    return platform::GbkToUtf8(gbk, &utf8) ? utf8 : std::string(gbk);
}

// Text that has no GBK form is returned in its UTF-8 bytes, with no sign to the caller.
std::string ToGbk(std::string_view utf8) {
    std::string gbk;
    return platform::Utf8ToGbk(utf8, &gbk) ? gbk : std::string(utf8);
}

std::string CardMessage(int code) { return FromGbk(vkGetErrMsg(code)); }

// The PIN codes that tell the card's count of tries.
constexpr int kPinWrong = 51030, kPinLocked = 51080, kPinNotChanged = 51100;

// The last digit can carry a count, so it is removed before the comparison: 51033 becomes 51030
// and matches. 51120 and 51210 match only exactly.
bool IsPinCode(int code) {
    const int base = code - code % 10;
    return base == kPinWrong || base == kPinLocked || base == kPinNotChanged || base == 51110 ||
           code == 51120 || code == 51210;
}

// The library's settings file lacks a value or holds an unusable one.
constexpr int kSettingsFault = 50110;

// The card client library could not be loaded: the installation is at
// fault, not the certificate or signature at hand.
constexpr int kClientLibraryMissing = 51530;

// Where the card access library looked for the card client library.
std::string ClientLibrarySearch() {
    // Only describes the search for the message; nothing is looked up again here.
    const std::string file = platform::SharedLibraryFileName("cpucard_client.dll");
    const std::string beside =
        platform::ModuleSubfolder(reinterpret_cast<const void*>(&vkGetErrMsg), "veska");
    // An empty subfolder is left out together with its comma.
    return "the card client library " + file +
           " was not found in the loader's search path (LD_LIBRARY_PATH, run path), " +
           (beside.empty() ? "" : beside + ", ") + "nor " + platform::SystemDirectory();
}

// 51033 gives 3, 51105 gives 5 and 51080 gives 0. Other codes give no count, even those that
// IsPinCode accepts, such as 51120.
std::optional<int> RetriesLeftOf(int code) {
    const int base = code - code % 10;
    if (code == kPinLocked) return 0;
    if (base == kPinWrong || base == kPinNotChanged) return code % 10;
    return std::nullopt;
}

Failure LibraryFailure(int code, Exit kind) {
    // Returns before the caller's kind is used, as a settings fault has its own failure.
    if (code == kSettingsFault) return SettingsFailure(code, CardMessage(code));
    // Overrides the caller's kind, so a refused PIN ends with the PIN status whichever operation
    // met it.
    if (IsPinCode(code)) kind = Exit::kPin;
    const Remedy remedy = RemedyOf(code);
    // The values are matched to the members by position, so their order must follow the
    // declaration of Failure.
    Failure failure{kind,           code,          CardMessage(code),
                    remedy.english, remedy.remedy, RetriesLeftOf(code)};
    if (code == kClientLibraryMissing) {
        failure.kind = Exit::kCard;
        failure.english = ClientLibrarySearch();
    }
    return failure;
}

// Code 0 marks a failure found by the tool itself, not reported by the card library.
Failure ToolFailure(Exit kind, std::string message) { return Failure{kind, 0, std::move(message)}; }

namespace {

bool ParseInt(std::string_view text, int* value) {
    // from_chars stops at the first character that does not fit, so the end is compared as well:
    // "12x" is refused. A minus sign is accepted, a plus sign or leading space is not.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct ItemName {
    int id;
    const char* name;
};

// In the order the library joins them into the holder text.
constexpr ItemName kItems[] = {
    {VK_CERT_ITEM_NUMBER, "certificate_number"},
    {VK_CERT_ITEM_HOLDER_NAME, "name"},
    {VK_CERT_ITEM_ID_TYPE, "id_type"},
    {VK_CERT_ITEM_ID_NUMBER, "id_number"},
    {VK_CERT_ITEM_INSURANCE_NUMBER, "insurance_number"},
    {VK_CERT_ITEM_CARD_NUMBER, "card_number"},
    {VK_CERT_ITEM_ENTERPRISE_NAME, "enterprise_name"},
    {VK_CERT_ITEM_ENTERPRISE_TYPE, "enterprise_type"},
    {VK_CERT_ITEM_ENTERPRISE_CODE, "enterprise_code"},
    {VK_CERT_ITEM_ACCEPTANCE_POINT, "acceptance_point"},
    {VK_CERT_ITEM_HOLDER_EXTRA, "further_item"},
    {VK_CERT_ITEM_VALID_FROM, "valid_from"},
    {VK_CERT_ITEM_VALID_TO, "valid_to"},
};

}  // namespace

Outcome CertificateItem(const Bytes& cert, int item, std::string* value) {
    char text[512];
    unsigned length = sizeof text;
    // An empty cert is passed as null with length 0, and a failure is then put down to the card
    // instead of to a certificate that does not check out.
    const int rc = vkGetInfoFromCert(cert.empty() ? nullptr : cert.data(),
                                     static_cast<int>(cert.size()), item, text, &length);
    if (rc != 0) return LibraryFailure(rc, cert.empty() ? Exit::kCard : Exit::kVerification);
    *value = FromGbk(std::string_view(text, length));
    return {};
}

namespace {

bool AllDigits(std::string_view text) {
    // True for empty text too, so callers must also test the length.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Digits with a two-digit and with a four-digit year.
constexpr std::size_t kUtcTimeDigits = 12, kTimeDigits = 14;

bool IsTimeItem(int item) {
    return item == VK_CERT_ITEM_VALID_FROM || item == VK_CERT_ITEM_VALID_TO;
}

// A validity time as ISO 8601 with the library's digits beside ("_raw").
void AddTimeItem(const std::string& name, const std::string& raw, Record* record) {
    const std::string digits = CertificateTimeDigits(raw);
    // A value that is no recognised time is stored unchanged, without a "_raw" field.
    if (digits.empty()) {
        record->Add(name, raw);
        return;
    }
    record->Add(name, IsoTime(digits)).Add(name + "_raw", raw);
}

}  // namespace

std::string CertificateTimeDigits(std::string_view raw) {
    if (!AllDigits(raw)) return {};
    if (raw.size() == kTimeDigits) return std::string(raw);
    if (raw.size() != kUtcTimeDigits) return {};
    // The two-digit year turns at 50, as in the X.509 rule for UTCTime: 260101000000 becomes
    // 20260101000000, and 991231235959 becomes 19991231235959. Comparing as text is enough because
    // both sides have two digits.
    return (raw.substr(0, 2) >= "50" ? "19" : "20") + std::string(raw);
}

// 20260101000000 becomes 2026-01-01T00:00:00Z. Only the length is tested, so callers see to it
// that the text is digits.
std::string IsoTime(std::string_view d) {
    if (d.size() != kTimeDigits) return std::string(d);
    const auto part = [d](std::size_t at, std::size_t length) {
        return std::string(d.substr(at, length));
    };
    return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2) + "T" + part(8, 2) + ":" + part(10, 2) +
           ":" + part(12, 2) + "Z";
}

Outcome AddCertificateItems(const Bytes& cert, Record* record) {
    Outcome firstFailure;
    TextList notRead;
    bool anyItem = false;
    for (const ItemName& item : kItems) {
        std::string value;
        const Outcome read = CertificateItem(cert, item.id, &value);
        if (Failed(read)) {
            // Keeps the first failure for the case that no item can be read; later ones leave just
            // their names in not_read.
            if (!Failed(firstFailure)) firstFailure = read;
            notRead.items.emplace_back(item.name);
            continue;
        }
        if (IsTimeItem(item.id)) {
            AddTimeItem(item.name, value, record);
        } else {
            record->Add(item.name, value);
        }
        anyItem = true;
    }
    // One readable item is enough for success. If 11 of the 13 items are read, the record holds
    // them and not_read names the other two.
    if (!anyItem) return firstFailure;
    if (!notRead.items.empty()) record->Add("not_read", std::move(notRead));
    return {};
}

std::optional<ReaderName> ParseReaderName(const std::string& text) {
    const auto colon = text.find(':');
    ReaderName name;
    // Must come before the parts are cut: with npos, colon + 1 wraps to 0 and "200" would be read
    // as 200:200.
    if (colon == std::string::npos) return std::nullopt;
    // "200:2" gives type 200 and index 2. "200:" and "1:2:3" are refused, because each part must
    // be a number as a whole.
    if (!ParseInt(std::string_view(text).substr(0, colon), &name.type) ||
        !ParseInt(std::string_view(text).substr(colon + 1), &name.index)) {
        return std::nullopt;
    }
    return name;
}

CardSession::~CardSession() {
    // A session whose Open failed or was never called has nothing to close.
    if (open_) vkCloseCpuCard();
}

// Does not record the open card anywhere, so a caller outside CardSession has to close it itself.
int OpenLibraryCard(const std::optional<ReaderName>& reader) {
    const int rc = reader ? vkOpenCpuCard(reader->type, reader->index) : vkOpenCpuCardEx();
    if (reader) {
        Trace("vkOpenCpuCard(%d, %d): %d", reader->type, reader->index, rc);
    } else {
        Trace("vkOpenCpuCardEx (the library's probe list): %d", rc);
    }
    return rc;
}

Outcome CardSession::Open(const std::optional<ReaderName>& reader, bool checkSettings) {
    if (checkSettings) {
        // Settles a faulty settings file before the card is touched.
        if (auto settingsFault = CheckSettingsFile()) return *settingsFault;
    }
    const int rc = OpenLibraryCard(reader);
    if (rc != 0) return DiagnoseCardFailure(LibraryFailure(rc, Exit::kCard), reader);
    // Set only after a successful open, and before the next call, so the destructor closes the
    // card even if that call throws.
    open_ = true;
    NoteCardsAtOpen();
    return {};
}

Outcome PublicKeyOf(const Bytes& cert, Bytes* key) {
    // vkGetPubKeyFromCert takes no length: it reads as far as the DER header says.
    if (platform::DerElementSize(cert.data(), cert.size()) == 0) {
        return ToolFailure(Exit::kIo, "not a whole DER certificate");
    }
    constexpr unsigned kPublicKeyLength = 128;
    // The library writes into this storage, so it must have its full size before the call; the
    // resize below cuts it to the length reported.
    key->assign(kPublicKeyLength, 0);
    unsigned length = kPublicKeyLength;
    const int rc = vkGetPubKeyFromCert(cert.data(), key->data(), &length);
    if (rc != 0) return LibraryFailure(rc, Exit::kVerification);
    key->resize(length);
    return {};
}

std::string Base64(const Bytes& bytes) {
    // Four characters for every three bytes begun, plus four spare: 5 bytes give 2 * 4 + 4 = 12.
    std::string text((bytes.size() + 2) / 3 * 4 + 4, '\0');
    unsigned length = static_cast<unsigned>(text.size());
    // Empty input and a failed encoding both give an empty string, so callers cannot tell them
    // apart.
    if (bytes.empty() ||
        vkEncodePEM(bytes.data(), static_cast<int>(bytes.size()), text.data(), &length) != 0) {
        return {};
    }
    text.resize(length);
    return text;
}

bool FromBase64(std::string_view text, Bytes* bytes) {
    // The extra three bytes leave room for an incomplete last group: 10 characters give 2 * 3 + 3
    // = 9.
    Bytes decoded(text.size() / 4 * 3 + 3);
    unsigned length = static_cast<unsigned>(decoded.size());
    if (text.empty() ||
        vkDecodePEM(text.data(), static_cast<int>(text.size()), decoded.data(), &length) != 0) {
        return false;
    }
    // The caller's bytes are replaced only from here on; a failed decoding leaves them as they
    // were.
    decoded.resize(length);
    *bytes = std::move(decoded);
    return true;
}

}  // namespace veska_cli
