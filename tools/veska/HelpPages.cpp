// SPDX-License-Identifier: Apache-2.0
#include "HelpPages.h"

#include <string>
#include <string_view>

#include "Output.h"

namespace veska_cli {
namespace {

// Builds the closing part of the help pages from two constant tables and hangs it on the CLI11
// commands. AddHelpPages goes through kPages, finds the command for each row with CommandAt and
// sets the text Footer composes. A page names its exit statuses by digit, and Footer looks up
// their wording in kStatusTexts, so the wording is kept in one place. The subcommands must already
// exist in the app when AddHelpPages runs.
struct StatusText {
    Exit status;
    const char* text;
};

// The order here is the order of printing, whatever the order of a page's digits. A digit without
// a row here is left out of the page without notice.
constexpr StatusText kStatusTexts[] = {
    {Exit::kOk, "success"},
    {Exit::kUsage, "usage: unknown command or option, malformed argument, no terminal for the PIN"},
    {Exit::kCard,
     "card: no smart-card service, reader or card, a card in use, a card that refused"},
    {Exit::kPin, "PIN: wrong (tries left in the message), locked, of the wrong length"},
    {Exit::kVerification,
     "verification: a signature, certificate or envelope that does not check out"},
    {Exit::kIo, "I/O: a file that cannot be read or written, or is not what it should be"},
    {Exit::kConfiguration, "configuration: the card library's settings file is missing or faulty"},
};

// One page: the command ("" for the tool), its examples (one a line), the
// statuses it may end with (their numbers, as a string of digits) and what
// else its page says before the examples, if anything.
struct Page {
    // Names from the tool downwards, parted by one space, as in "cert verify".
    std::string_view command;
    std::string_view examples;
    std::string_view statuses;
    // Printed directly before "Examples:", so it has to bring its own blank line at the end.
    std::string_view notes = {};
};

// A parent such as "pin" and its subcommands have separate rows, as nothing is inherited. A
// command without a row gets no footer from here.
constexpr Page kPages[] = {
    {"",
     "veska readers\n"
     "veska card --wait 30\n"
     "veska sign --pin-fd 3 report.xml 3< pin.txt > report.sig\n"
     "veska help sign",
     "0234567"},
    {"readers", "veska readers\nveska --json readers --watch", "023"},
    {"card", "veska card\nveska --json card --reader 200:2 --wait 60", "0237"},
    {"pin", "veska pin verify\nveska pin change --pin-fd 3 3< old-and-new.txt", "023467"},
    {"pin verify", "veska pin verify\nveska pin verify --pin-fd 3 3< pin.txt", "023467"},
    {"pin change",
     "veska pin change\nprintf '%s\\n%s\\n' \"$OLD\" \"$NEW\" | veska pin change --pin-fd 0",
     "023467"},
    {"sign",
     "veska sign --pin-fd 3 report.xml 3< pin.txt > report.sig\n"
     "veska sign --multi '|' --pin-fd 3 items.txt 3< pin.txt",
     "0234567"},
    {"verify",
     "veska verify --cert signer.der --root root.der report.xml report.sig\n"
     "veska verify --cert signer.pem --at 20260101000000 report.xml report.sig",
     "02356"},
    {"cert", "veska cert items signer.der\nveska cert export --sign --pem", "023567"},
    {"cert verify", "veska cert verify --root root.der signer.der", "02356"},
    {"cert items", "veska cert items signer.der\nveska --json cert items signer.pem", "02356"},
    {"cert export",
     "veska cert export --sign --pem\nveska cert export --enc -o enc.der\n"
     "veska cert export --sign --force-binary | openssl x509 -inform der -noout -subject",
     "02367"},
    {"seal", "veska seal --cert recipient.der report.xml report.env", "023567"},
    {"open", "veska open report.env report.xml", "023567"},
    {"doctor", "veska doctor\nveska --json doctor > ticket.json", "02357",
     "Each check prints ok, warn, fail or unknown, with what to do. No PIN is sent.\n"
     "When a check fails, the status is that of the first failed check: 3 service,\n"
     "readers, card or card client library; 5 a card certificate (expired, not yet\n"
     "valid, not issued by the root); 7 the settings file or the provider's\n"
     "configuration. Warnings leave the status 0.\n\n"},
    {"error", "veska error 51032", "02"},
};

std::string Footer(const Page& page) {
    std::string footer = std::string(page.notes) + "Examples:\n";
    std::string_view examples = page.examples;
    // Each turn takes one line and indents it. The last line needs no newline: find then gives
    // npos, substr takes the rest and the view becomes empty.
    while (!examples.empty()) {
        const auto end = examples.find('\n');
        footer += "  " + std::string(examples.substr(0, end)) + "\n";
        examples = end == std::string_view::npos ? "" : examples.substr(end + 1);
    }
    footer += "\nExit status:\n";
    for (const StatusText& status : kStatusTexts) {
        // Works only while the exit statuses are single digits. For "02357" the row of status 4 is
        // skipped by the test below.
        const char digit = static_cast<char>('0' + static_cast<int>(status.status));
        if (page.statuses.find(digit) == std::string_view::npos) continue;
        footer += "  " + std::string(1, digit) + "  " + status.text + "\n";
    }
    return footer;
}

// For "cert verify" the first turn steps to cert and the second to its verify; an empty path
// returns the app itself.
CLI::App* CommandAt(CLI::App& app, std::string_view path) {
    CLI::App* command = &app;
    while (!path.empty()) {
        const auto end = path.find(' ');
        // CLI11 throws when there is no such subcommand, so a misspelt row in kPages shows up as
        // soon as the pages are added.
        command = command->get_subcommand(std::string(path.substr(0, end)));
        path = end == std::string_view::npos ? "" : path.substr(end + 1);
    }
    return command;
}

}  // namespace

// Footers are composed for the whole table on each call, not when a page is shown.
void AddHelpPages(CLI::App& app) {
    for (const Page& page : kPages) CommandAt(app, page.command)->footer(Footer(page));
}

}  // namespace veska_cli
