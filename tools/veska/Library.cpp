// SPDX-License-Identifier: Apache-2.0
#include "Library.h"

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

std::string FromGbk(std::string_view gbk) {
    std::string utf8;
    return platform::GbkToUtf8(gbk, &utf8) ? utf8 : std::string(gbk);
}

std::string ToGbk(std::string_view utf8) {
    std::string gbk;
    return platform::Utf8ToGbk(utf8, &gbk) ? gbk : std::string(utf8);
}

std::string CardMessage(int code) { return FromGbk(vkGetErrMsg(code)); }

bool IsPinCode(int code) {
    const int base = code - code % 10;
    return base == 51030 || base == 51080 || base == 51100 || base == 51110 || code == 51120 ||
           code == 51210;
}

// The library's settings file lacks a value or holds an unusable one.
constexpr int kSettingsFault = 50110;

// The card client library could not be loaded: the installation is at
// fault, not the certificate or signature at hand.
constexpr int kClientLibraryMissing = 51530;

namespace {

// Where the card access library looked for the card client library.
std::string ClientLibrarySearch() {
    const std::string file = platform::SharedLibraryFileName("cpucard_client.dll");
    const std::string beside =
        platform::ModuleSubfolder(reinterpret_cast<const void*>(&vkGetErrMsg), "veska");
    return "the card client library " + file +
           " was not found in the loader's search path (LD_LIBRARY_PATH, run path), " +
           (beside.empty() ? "" : beside + ", ") + "nor " + platform::SystemDirectory();
}

}  // namespace

Failure LibraryFailure(int code, Exit kind) {
    if (code == kSettingsFault) return SettingsFailure(code, CardMessage(code));
    if (IsPinCode(code)) kind = Exit::kPin;
    const Remedy remedy = RemedyOf(code);
    Failure failure{kind, code, CardMessage(code), remedy.english, remedy.remedy};
    if (code == kClientLibraryMissing) {
        failure.kind = Exit::kCard;
        failure.english = ClientLibrarySearch();
    }
    return failure;
}

Failure ToolFailure(Exit kind, std::string message) { return Failure{kind, 0, std::move(message)}; }

namespace {

bool ParseInt(std::string_view text, int* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct CertificateItem {
    int id;
    const char* name;
};

// In the order the library joins them into the holder text.
constexpr CertificateItem kItems[] = {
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

Outcome AddCertificateItems(const Bytes& cert, Record* record) {
    int firstFailure = 0;
    bool anyItem = false;
    for (const CertificateItem& item : kItems) {
        char value[512];
        unsigned length = sizeof value;
        const int rc = vkGetInfoFromCert(cert.empty() ? nullptr : cert.data(),
                                         static_cast<int>(cert.size()), item.id, value, &length);
        if (rc != 0) {
            if (firstFailure == 0) firstFailure = rc;
            continue;
        }
        record->Add(item.name, FromGbk(std::string_view(value, length)));
        anyItem = true;
    }
    if (!anyItem)
        return LibraryFailure(firstFailure, cert.empty() ? Exit::kCard : Exit::kVerification);
    return {};
}

std::optional<ReaderName> ParseReaderName(const std::string& text) {
    const auto colon = text.find(':');
    ReaderName name;
    if (colon == std::string::npos) return std::nullopt;
    if (!ParseInt(std::string_view(text).substr(0, colon), &name.type) ||
        !ParseInt(std::string_view(text).substr(colon + 1), &name.index)) {
        return std::nullopt;
    }
    return name;
}

CardSession::~CardSession() {
    if (open_) vkCloseCpuCard();
}

int OpenLibraryCard(const std::optional<ReaderName>& reader) {
    const int rc = reader ? vkOpenCpuCard(reader->type, reader->index) : vkOpenCpuCardEx();
    if (reader) {
        Trace("vkOpenCpuCard(%d, %d): %d", reader->type, reader->index, rc);
    } else {
        Trace("vkOpenCpuCardEx (the library's probe list): %d", rc);
    }
    return rc;
}

Outcome CardSession::Open(const std::optional<ReaderName>& reader) {
    if (auto settingsFault = CheckSettingsFile()) return *settingsFault;
    const int rc = OpenLibraryCard(reader);
    if (rc != 0) return DiagnoseCardFailure(LibraryFailure(rc, Exit::kCard), reader);
    open_ = true;
    return {};
}

Outcome PublicKeyOf(const Bytes& cert, Bytes* key) {
    // vkGetPubKeyFromCert takes no length: it reads as far as the DER header says.
    if (platform::DerElementSize(cert.data(), cert.size()) == 0) {
        return ToolFailure(Exit::kIo, "not a whole DER certificate");
    }
    constexpr unsigned kPublicKeyLength = 128;
    key->assign(kPublicKeyLength, 0);
    unsigned length = kPublicKeyLength;
    const int rc = vkGetPubKeyFromCert(cert.data(), key->data(), &length);
    if (rc != 0) return LibraryFailure(rc, Exit::kVerification);
    key->resize(length);
    return {};
}

std::string Base64(const Bytes& bytes) {
    std::string text((bytes.size() + 2) / 3 * 4 + 4, '\0');
    unsigned length = static_cast<unsigned>(text.size());
    if (bytes.empty() ||
        vkEncodePEM(bytes.data(), static_cast<int>(bytes.size()), text.data(), &length) != 0) {
        return {};
    }
    text.resize(length);
    return text;
}

bool FromBase64(std::string_view text, Bytes* bytes) {
    Bytes decoded(text.size() / 4 * 3 + 3);
    unsigned length = static_cast<unsigned>(decoded.size());
    if (text.empty() ||
        vkDecodePEM(text.data(), static_cast<int>(text.size()), decoded.data(), &length) != 0) {
        return false;
    }
    decoded.resize(length);
    *bytes = std::move(decoded);
    return true;
}

}  // namespace veska_cli
