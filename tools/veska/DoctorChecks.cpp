// SPDX-License-Identifier: Apache-2.0
// veska doctor's checks of the card side: service, readers, card, PIN and
// the card's certificates.
#include "DoctorChecks.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include "CardDiagnosis.h"
#include "Commands.h"
#include "Configuration.h"
#include "Files.h"
#include "Remedies.h"
#include "System.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/HexText.h"
#include "vkVeskaApp.h"

namespace veska_cli {
namespace {

// Makes the card-side checks, each returning a CheckResult with state, summary, details and
// remedy. CheckService and CheckReaders need only the PC/SC context. CheckCard opens the card in
// the caller's session, and CheckCardCertificate reads from that open card, so it has to come
// later while the session lasts. For a certificate, the validity period is judged first and the
// chain second, since the second verdict depends on the first. Library and tool failures become
// results through Failing.
constexpr int kWarnDaysBeforeExpiry = 30;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// The library code whose remedy CheckPin borrows; no call here returns it.
constexpr int kPinLocked = 51080;

// The reader driver libraries the card access library loads from the system
// directory.
constexpr const char* kDriverLibraries[] = {"cpucard.dll", "usbcrw.dll", "VeskaReader.dll"};

// The card families by their ATR: TS 3B, T0 7E (TA1, TB1, TC1, 14 historical
// bytes), then the historical bytes 8 to 13. The first row that matches
// decides; 0xFF in a pattern matches any byte.
struct FamilyPattern {
    // Rows are compared from the top, so a pattern with 0xFF wildcards must stand below a more
    // specific one that it would also match.
    unsigned char historical[6];
    const char* family;
};
constexpr FamilyPattern kFamilies[] = {
    {{0x43, 0x4F, 0x53, 0x31, 0x2E, 0x30}, "300 family"},
    {{0x63, 0x43, 0x04, 0xFF, 0x01, 0x04}, "400 family"},
    {{0x47, 0x50, 0x04, 0xFF, 0x03, 0x05}, "600 family"},
    {{0x47, 0x50, 0x04, 0xFF, 0x09, 0x05}, "600 family (token with the mark)"},
    {{0x00, 0x4F, 0x53, 0x31, 0x2E, 0x30}, "card type 700"},
    {{0x46, 0x46, 0x01, 0x00, 0x08, 0x01}, "card type 50"},
};
// Comes to 13, so the six pattern bytes are ATR bytes 13 to 18 and an ATR needs at least 19 bytes.
constexpr std::size_t kFirstPatternByte = 2 + 3 + 8;  // TS, T0, TA1..TC1, H[0..7]

bool Matches(const FamilyPattern& pattern, const std::vector<std::uint8_t>& atr) {
    // Does not check the length itself; FamilyOf has to reject short ATRs first.
    for (std::size_t i = 0; i < std::size(pattern.historical); ++i) {
        if (pattern.historical[i] != 0xFF && pattern.historical[i] != atr[kFirstPatternByte + i])
            return false;
    }
    return true;
}

std::string FamilyOf(const std::string& atrHex) {
    std::vector<std::uint8_t> atr;
    // The size test stands before the reads of atr[0] and atr[1], so an empty or short ATR ends as
    // "generic card" without being indexed. The offsets hold only for the layout that 3B 7E
    // announces, hence the test of both bytes.
    if (!platform::ParseHex(atrHex, &atr) || atr.size() < kFirstPatternByte + 6 || atr[0] != 0x3B ||
        atr[1] != 0x7E)
        return "generic card";
    for (const FamilyPattern& pattern : kFamilies) {
        if (Matches(pattern, atr)) return pattern.family;
    }
    return "generic card";
}

CheckResult Failing(std::string name, const Failure& failure) {
    CheckResult check{std::move(name), CheckState::kFail};
    // Prefers the English explanation. The library's own text is not lost, as it goes into the
    // details together with its code.
    check.summary = failure.english.empty() ? failure.message : failure.english;
    // Code 0 means that the tool found the fault itself, so there is no library code to show.
    if (failure.code != 0) check.details.Add("code", failure.code).Add("message", failure.message);
    check.remedy = failure.remedy;
    check.kind = failure.kind;
    return check;
}

Record ReaderRecord(const PcscReader& reader) {
    Record record;
    record.Add("name", reader.name).Add("card", reader.present);
    if (reader.present) {
        record.Add("atr", reader.atr);
    } else {
        // The field is added even without a card, so each reader record has the same three fields.
        record.Add("atr", NoValue{});
    }
    return record;
}

// The driver libraries found in the system directory.
TextList DriversFound() {
    TextList found;
    for (const char* driver : kDriverLibraries) {
        // The listed names are Windows ones; the platform's form of the name is what is looked up
        // and reported.
        const std::string file = platform::SharedLibraryFileName(driver);
        if (FileExists(platform::SystemDirectory() + "/" + file)) found.items.push_back(file);
    }
    return found;
}

// The card's ATR and its PC/SC reader (none for a driver reader).
void AddCardPlace(Record* record) {
    // Needs the card already open, as it asks which PC/SC reader the library holds. With none
    // found, the card sits in a reader served by a driver library, and the ATR has to come from
    // the library.
    const std::optional<HeldCard> held = FindHeldCard();
    std::string atr = held ? held->atr : std::string();
    if (!held) {
        char text[512];
        // Passed in as the room in the buffer and used afterwards as the length of the text, so
        // the string is built without relying on a terminating zero.
        unsigned length = sizeof text - 1;
        if (vkGetATRAndReaderType(0, text, &length) == 0) {
            // Keeps the part before "||": "3B7E||x" gives "3B7E". Without the separator find
            // returns npos and the whole text is kept. If the call fails, atr stays empty and the
            // family is "generic card".
            atr = std::string(text, length).substr(0, std::string(text, length).find("||"));
        }
    }
    record->Add("family", FamilyOf(atr)).Add("atr", atr);
    if (held) {
        record->Add("reader", held->reader);
    } else {
        record->Add("reader", NoValue{"a driver reader"});
    }
}

Outcome AddCardIdentity(Record* record) {
    // The first failure ends the work, so the record can hold the certificate ID without the name.
    if (Outcome id = AddCertificateId(record); Failed(id)) return id;
    std::string name;
    if (Outcome read = CertificateItem({}, VK_CERT_ITEM_HOLDER_NAME, &name); Failed(read))
        return read;
    record->Add("name", name);
    return {};
}

// The time now, moved by the given seconds, in the same digit form as Validity, so that the two
// can be compared as text.
std::string NowDigits(std::int64_t offsetSeconds) {
    return platform::UtcTimeDigits(
        platform::UtcTimeAt(static_cast<std::int64_t>(std::time(nullptr)) + offsetSeconds));
}

struct Validity {
    std::string from, to;  // 14 digits each
};

Outcome ReadValidity(const Bytes& cert, Validity* validity, Record* record) {
    std::string from, to;
    // Nothing is written to the record until both dates have been read and understood, so a
    // failure leaves no half period in it.
    if (Outcome read = CertificateItem(cert, VK_CERT_ITEM_VALID_FROM, &from); Failed(read))
        return read;
    if (Outcome read = CertificateItem(cert, VK_CERT_ITEM_VALID_TO, &to); Failed(read)) return read;
    validity->from = CertificateTimeDigits(from);
    validity->to = CertificateTimeDigits(to);
    if (validity->from.empty() || validity->to.empty())
        return ToolFailure(Exit::kVerification, "the validity period cannot be read");
    // The raw text stands beside the ISO form, so that a doubtful conversion can be checked
    // against what the certificate says.
    record->Add("valid_from", IsoTime(validity->from)).Add("valid_from_raw", from);
    record->Add("valid_to", IsoTime(validity->to)).Add("valid_to_raw", to);
    return {};
}

void SetVerdict(CheckResult* check, CheckState state, std::string summary, std::string remedy,
                Exit kind) {
    // Sets state, summary, remedy and exit kind together, so that no part of an earlier verdict
    // lingers. Details are left as they are.
    check->state = state;
    check->summary = std::move(summary);
    check->remedy = std::move(remedy);
    check->kind = kind;
}

// The verdict on the validity period now.
void JudgeValidity(const Validity& validity, CheckResult* check) {
    // Fixed-width digits from year down to second sort as text in time order, so plain string
    // comparison is enough. A moment equal to either limit counts as valid.
    const std::string now = NowDigits(0);
    const std::string ends = IsoTime(validity.to);
    constexpr char kRenew[] = "have the card issuer renew the holder's certificates.";
    if (now < validity.from) {
        SetVerdict(check, CheckState::kFail, "not valid before " + IsoTime(validity.from), kRenew,
                   Exit::kVerification);
    } else if (now > validity.to) {
        SetVerdict(check, CheckState::kFail, "expired on " + ends, kRenew, Exit::kVerification);
    } else if (NowDigits(kWarnDaysBeforeExpiry * kSecondsPerDay) > validity.to) {
        // Looks 30 days ahead: at 20300101000000 the compared moment is 20300131000000, so a
        // certificate ending on 20300120000000 gets the warning. The exit kind stays kOk because
        // the certificate can still be used.
        SetVerdict(check, CheckState::kWarn,
                   "expires within " + std::to_string(kWarnDaysBeforeExpiry) + " days, on " + ends,
                   kRenew, Exit::kOk);
    } else {
        check->summary = "valid until " + ends;
    }
}

// The chain to the configured root, now; a certificate outside its validity
// period is not checked again (the library would only repeat the verdict).
void JudgeChain(const Bytes& cert, CheckResult* check) {
    // Relies on JudgeValidity having run on the same result; called earlier, it would see the
    // initial kOk and check the chain of an expired certificate.
    if (check->state == CheckState::kFail) {
        check->details.Add("chain", "not checked: outside the validity period");
        return;
    }
    const SignerRoot root = ChooseSignerRoot(std::nullopt);
    // Only the default root may be absent without failing the check. A root named in the
    // environment goes on to ReadCertificate, whose failure then becomes the verdict.
    if (!root.named && !FileExists(root.path)) {
        check->details.Add("chain", "not checked: no root");
        // An expiry warning set earlier keeps its summary and remedy, since it is the more
        // pressing one; the missing root is then seen in the details alone.
        if (check->state == CheckState::kOk) {
            SetVerdict(check, CheckState::kWarn, check->summary + "; chain not checked: no root",
                       "put the issuer's root certificate at " + root.path +
                           ", or name it in VESKA_CLIENT_ROOT.",
                       Exit::kOk);
        }
        return;
    }
    check->details.Add("root", root.path);
    Bytes rootCert;
    Outcome read = ReadCertificate(root.path, &rootCert);
    if (!Failed(read)) {
        const int rc = vkVerifyCert(rootCert.data(), static_cast<int>(rootCert.size()), cert.data(),
                                    static_cast<int>(cert.size()), nullptr);
        if (rc == 0) {
            check->details.Add("chain", "valid");
            // Leaves state and summary alone, so an expiry warning survives a good chain.
            return;
        }
        // Puts the library's refusal into the same variable as a read failure, so both are
        // reported by the lines below.
        read = LibraryFailure(rc, Exit::kVerification);
    }
    // Reached only with a failure in read, either from ReadCertificate or from a nonzero rc;
    // std::get would throw otherwise.
    const Failure& failure = std::get<Failure>(read);
    check->details.Add("chain", failure.english.empty() ? failure.message : failure.english);
    if (failure.code != 0) check->details.Add("chain_code", failure.code);
    // Replaces even an expiry warning, and takes over the kind of the failure, so an unreadable
    // root and a refused chain can end in different exit statuses.
    SetVerdict(check, CheckState::kFail, "does not chain to the root " + root.path,
               failure.remedy.empty() ? "check the configured root certificate." : failure.remedy,
               failure.kind);
}

}  // namespace

const char* StateText(CheckState state) {
    switch (state) {
        case CheckState::kOk:
            return "ok";
        case CheckState::kWarn:
            return "warn";
        case CheckState::kFail:
            return "fail";
        default:
            return "unknown";
    }
}

CheckResult NotCheckedWithoutCard(std::string name) {
    // Unknown with exit kind kOk: the missing card is the finding of CheckCard and is not counted
    // again here.
    return {std::move(name), CheckState::kUnknown, "not checked: no card", {}, {}, Exit::kOk};
}

CheckResult CheckService(const PcscContext& context) {
    // The context keeps the result of connecting to the service, so this reads that result and
    // makes no new attempt.
    if (context.Result() != SCARD_S_SUCCESS) {
        CheckResult check{"service", CheckState::kFail,
                          "the smart-card service (pcscd) is not reachable"};
        check.details.Add("pcsc", PcscErrorText(context.Result()));
        check.remedy = kStartServiceRemedy;
        check.kind = Exit::kCard;
        return check;
    }
    return {"service", CheckState::kOk, "the smart-card service answers"};
}

CheckResult CheckReaders(const PcscContext& context) {
    CheckResult check{"readers"};
    std::vector<PcscReader> readers;
    // Without the service the list stays empty and the check goes on, because driver libraries can
    // serve readers without PC/SC. The service fault itself is reported by CheckService.
    if (context.Result() == SCARD_S_SUCCESS) {
        if (Outcome located = LocateCards(context, &readers); Failed(located))
            return Failing("readers", std::get<Failure>(located));
    }
    RecordList list;
    for (const PcscReader& reader : readers) list.push_back(ReaderRecord(reader));
    const auto cards = std::count_if(readers.begin(), readers.end(),
                                     [](const PcscReader& r) { return r.present; });
    TextList drivers = DriversFound();
    check.summary = std::to_string(readers.size()) + " PC/SC readers, " + std::to_string(cards) +
                    " holding a card; " + std::to_string(drivers.items.size()) +
                    " reader drivers in " + platform::SystemDirectory();
    // Has to be taken before drivers is moved into the details, since a moved-from list can no
    // longer be asked whether it was empty.
    const bool noDrivers = drivers.items.empty();
    check.details.Add("pcsc_readers", std::move(list)).Add("drivers", std::move(drivers));
    // Installed drivers prevent both the failure and the warning: a reader behind a driver does
    // not show in the PC/SC list, so zero readers proves nothing then.
    if (readers.empty() && noDrivers) {
        check.state = CheckState::kFail;
        check.remedy = "connect the reader and try again.";
        check.kind = Exit::kCard;
    } else if (cards == 0 && noDrivers) {
        check.state = CheckState::kWarn;
        check.remedy = kInsertCardRemedy;
    }
    return check;
}

CheckResult CheckCard(CardSession* session) {
    // On success the session keeps the card open past this function, which the certificate checks
    // depend on.
    if (Outcome opened = session->Open(std::nullopt, false); Failed(opened))
        return Failing("card", std::get<Failure>(opened));
    CheckResult check{"card"};
    // Filled before the identity is read, so that a card which fails there is still described by
    // family, ATR and reader.
    AddCardPlace(&check.details);
    if (Outcome identity = AddCardIdentity(&check.details); Failed(identity)) {
        CheckResult failing = Failing("card", std::get<Failure>(identity));
        failing.details = std::move(check.details);
        return failing;
    }
    check.summary = "the card opens and tells who holds it";
    return check;
}

CheckResult CheckPin() {
    // Makes no call to the card. Finding the number of tries would take a refused PIN, so the
    // state is fixed at kUnknown and the details say so.
    CheckResult check{"pin", CheckState::kUnknown,
                      "tries left unknown: the card tells them only when it refuses a PIN, and "
                      "doctor presents none"};
    check.details.Add("locked", NoValue{"unknown"}).Add("retries_left", NoValue{"unknown"});
    // Adds the remedy for a locked PIN in advance, as this check cannot tell whether it is needed.
    check.remedy = std::string("When the card refuses a PIN, veska shows the tries left. ") +
                   RemedyOf(kPinLocked).remedy;
    return check;
}

CheckResult CheckCardCertificate(bool encryption) {
    CheckResult check{encryption ? "encryption_certificate" : "signing_certificate"};
    Bytes cert;
    Validity validity;
    Outcome read = ReadCardCertificate(encryption, &cert);
    // Runs only when the certificate was read, so a single test below covers both steps.
    if (!Failed(read)) read = ReadValidity(cert, &validity, &check.details);
    if (Failed(read)) return Failing(check.name, std::get<Failure>(read));
    // The order is fixed: JudgeChain reads the state set here, and may extend or replace the
    // summary.
    JudgeValidity(validity, &check);
    JudgeChain(cert, &check);
    return check;
}

}  // namespace veska_cli
