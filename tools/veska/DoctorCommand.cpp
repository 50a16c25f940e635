// SPDX-License-Identifier: Apache-2.0
// veska doctor: every check a help desk needs to tell why a holder's card
// does not work, each with its verdict and what to do.
#include <cstdio>

#include "Commands.h"
#include "DoctorChecks.h"

namespace veska_cli {
namespace {

// Gathers the check results into one list and prints them, as text or as a record, before the
// command's outcome is decided. Doctor calls RunChecks once and formats what it returns with
// PrintText or CheckRecord. The list has nine entries in a fixed order whether or not the card
// check passes, and a failed check does not stop the later ones. The first failure in list order
// gives the command its exit kind.
std::vector<CheckResult> RunChecks() {
    std::vector<CheckResult> checks;
    {
        // The block ends the context's life before the CardSession is created, so the two never
        // overlap.
        const PcscContext context;
        checks.push_back(CheckService(context));
        checks.push_back(CheckReaders(context));
    }
    // Lives until RunChecks returns, so a card opened through it stays open during the checks
    // below.
    CardSession session;
    checks.push_back(CheckCard(&session));
    if (checks.back().state == CheckState::kFail) {
        // Fills the places of the PIN check and the two certificate checks. A mere warning from
        // CheckCard does not lead here.
        for (const char* name : {"pin", "signing_certificate", "encryption_certificate"})
            checks.push_back(NotCheckedWithoutCard(name));
    } else {
        checks.push_back(CheckPin());
        checks.push_back(CheckCardCertificate(false));
        checks.push_back(CheckCardCertificate(true));
    }
    checks.push_back(CheckSettings());
    checks.push_back(CheckClientLibraries());
    checks.push_back(CheckProvider());
    return checks;
}

Record CheckRecord(const CheckResult& check) {
    Record record;
    record.Add("check", check.name).Add("status", StateText(check.state));
    record.Add("summary", check.summary);
    for (const auto& [name, value] : check.details.Fields()) {
        // The visit passes on the type the variant holds, so a list or a bool stays one in the
        // record.
        std::visit([&record, &name](const auto& v) { record.Add(name, v); }, value);
    }
    if (!check.remedy.empty()) record.Add("remedy", check.remedy);
    return record;
}

void PrintText(const std::vector<CheckResult>& checks) {
    std::string text;
    for (const CheckResult& check : checks) {
        char state[16];
        // Pads to eight columns so that the check names line up: "ok" gets six spaces.
        std::snprintf(state, sizeof state, "%-8s", StateText(check.state));
        text += state + check.name + ": " + check.summary + "\n" + ToText(check.details, 10);
        if (!check.remedy.empty()) text += "          what to do: " + check.remedy + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

Outcome Doctor(const Printer& printer) {
    const std::vector<CheckResult> checks = RunChecks();
    // Points into checks, which is const and lives until the return, so the pointer stays valid.
    const CheckResult* firstFailed = nullptr;
    int failed = 0, warnings = 0;
    for (const CheckResult& check : checks) {
        if (check.state == CheckState::kWarn) ++warnings;
        if (check.state != CheckState::kFail) continue;
        if (firstFailed == nullptr) firstFailed = &check;
        ++failed;
    }
    if (printer.Json()) {
        RecordList list;
        for (const CheckResult& check : checks) list.push_back(CheckRecord(check));
        printer.Print(Record()
                          .Add("checks", std::move(list))
                          .Add("failed", failed)
                          .Add("warnings", warnings));
    } else {
        PrintText(checks);
    }
    if (firstFailed == nullptr) return {};
    // With only the settings and provider checks failed this reads "2 of 9 checks failed, the
    // first: settings"; warnings are not counted.
    return ToolFailure(firstFailed->kind, std::to_string(failed) + " of " +
                                              std::to_string(checks.size()) +
                                              " checks failed, the first: " + firstFailed->name);
}

}  // namespace veska_cli
