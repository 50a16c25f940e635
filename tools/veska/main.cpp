// SPDX-License-Identifier: Apache-2.0
// veska: the card system from the command line, for the people who install,
// support and script it. Every command works through the libraries' exported
// interfaces, as the user's programs do.
#include <CLI/CLI.hpp>
#include <functional>

#include "CardDiagnosis.h"
#include "CommandLine.h"
#include "Commands.h"
#include "HelpPages.h"
#include "System.h"
#include "Terminal.h"
#include "veska_version.h"

namespace {

using veska_cli::CardOptions;
using veska_cli::CommandLine;
using veska_cli::Exit;
using veska_cli::Failure;
using veska_cli::Outcome;
using veska_cli::Printer;

// The parser writes into these fields by reference and the actions read them later, so the one
// object in main must outlive both. A run has one command, which lets several commands share a
// field: cert is the signer's certificate for verify and the recipient's for seal.
struct Arguments {
    bool json = false;
    bool verbose = false;
    std::string reader;
    // -1 means that no --pin-fd was given; the option's range starts at 0, so this value cannot be
    // confused with a real descriptor.
    int pinFd = -1;
    int waitSeconds = 0;
    bool watch = false;
    bool binaryToTerminal = false;
    // The default "-" for out matters to cert export alone, since seal and open require OUT.
    std::string file, signature, cert, root, in, out = "-", code;
    // Optional rather than plain text, so that an option left out can be told from one given as an
    // empty string.
    std::optional<std::string> separator, at, signerRoot;
    bool signing = false, encryption = false, pem = false;
};

// What the chosen command does, and its name for messages.
struct Action {
    std::string name;
    std::function<Outcome(const Printer&)> run;
};

// The longest --wait: an hour.
constexpr int kLongestWait = 3600;

// The card commands' choice of card: which reader, and how long to wait for one.
void AddReaderOption(CLI::App* command, Arguments& args) {
    // The text is stored as typed; WithCardOptions turns it into a reader once the command runs,
    // so an unknown reader is a failure of the command, not of the parse.
    command
        ->add_option("--reader", args.reader,
                     "reader type and index (e.g. 200:1), a reader name as `veska readers` "
                     "shows it, or the start of the card's ATR in hex; without it the "
                     "library's probe list")
        ->type_name("READER");
    // A value outside 0 to 3600 is refused during the parse, before an action runs.
    command
        ->add_option("--wait", args.waitSeconds,
                     "wait up to N seconds for a card when none is there")
        ->type_name("N")
        ->check(veska_cli::WholeNumber(0, kLongestWait, "a number of seconds"));
}

void AddPinOption(CLI::App* command, Arguments& args) {
    // Kept apart from the reader options because card, cert export, seal and open take a reader
    // but no PIN descriptor; for them args.pinFd stays -1.
    command
        ->add_option("--pin-fd", args.pinFd,
                     "read the PIN (one line per PIN) from this file descriptor instead of "
                     "the terminal")
        ->type_name("FD")
        ->check(veska_cli::WholeNumber(0, INT32_MAX, "a file descriptor (3 for 3< pin.txt)"));
}

void AddAtOption(CLI::App* command, Arguments& args) {
    command
        ->add_option("--at", args.at, "the moment to check the certificate at, UTC (default: now)")
        ->type_name("YYYYMMDDHHMMSS");
}

// Sets the action when the command is the one chosen.
void OnChosen(CLI::App* command, Action& action, std::function<Outcome(const Printer&)> run) {
    // The callback runs inside app.parse and just records the choice; main calls run after its own
    // last checks. The command must have a parent, so the app itself may not be passed here. A
    // parent with a parent of its own marks a nested command: `veska pin verify` gets the name
    // "pin verify", `veska sign` gets "sign".
    command->callback([command, &action, run = std::move(run)] {
        action = {command->get_parent()->get_parent() != nullptr
                      ? command->get_parent()->get_name() + " " + command->get_name()
                      : command->get_name(),
                  run};
    });
}

// Turns the raw arguments into CardOptions and calls the command with them. When the given reader
// cannot be resolved, run is not called and that failure is the result.
Outcome WithCardOptions(const Arguments& args,
                        const std::function<Outcome(const CardOptions&)>& run) {
    CardOptions options;
    options.pinFd = args.pinFd;
    options.waitSeconds = args.waitSeconds;
    if (!args.reader.empty()) {
        // The TYPE:INDEX form, e.g. 200:1, is tried first, before the readers are listed. Other
        // text goes to ResolveReader, which lists the PC/SC readers, opens cards to learn the
        // library's names, and matches a whole reader name before the start of an ATR.
        options.reader = veska_cli::ParseReaderName(args.reader);
        if (!options.reader) {
            veska_cli::ReaderName named;
            if (Outcome found = veska_cli::ResolveReader(args.reader, &named); Failed(found)) {
                return found;
            }
            options.reader = named;
        }
    }
    Outcome outcome = run(options);
    // A failure of the command itself comes through here; one from ResolveReader has already
    // returned above.
    if (auto* failure = std::get_if<Failure>(&outcome)) {
        return veska_cli::ExplainCardTakenOut(std::move(*failure));
    }
    return outcome;
}

void AddCardCommands(CLI::App& app, Arguments& args, Action& action) {
    CLI::App* card = app.add_subcommand("card", "open the card and show what it holds");
    AddReaderOption(card, args);
    // args is captured by reference because this line runs before the parse fills it in; a copy
    // would hold the defaults. ShowCard needs no veska_cli:: prefix, since the compiler also looks
    // in the namespace of its arguments.
    OnChosen(card, action, [&args](const Printer& p) {
        return WithCardOptions(args, [&](const CardOptions& o) { return ShowCard(o, p); });
    });

    CLI::App* pin = app.add_subcommand("pin", "verify or change the holder's PIN");
    // `veska pin` alone has no action of its own, so the parser must insist on verify or change.
    pin->require_subcommand(1);
    CLI::App* verify = pin->add_subcommand("verify", "check the PIN against the card");
    CLI::App* change =
        pin->add_subcommand("change", "change the PIN (current PIN, then the new one)");
    for (CLI::App* command : {verify, change}) {
        AddReaderOption(command, args);
        AddPinOption(command, args);
    }
    OnChosen(verify, action, [&args](const Printer& p) {
        return WithCardOptions(args, [&](const CardOptions& o) { return VerifyPin(o, p); });
    });
    OnChosen(change, action, [&args](const Printer& p) {
        return WithCardOptions(args, [&](const CardOptions& o) { return ChangePin(o, p); });
    });

    CLI::App* sign =
        app.add_subcommand("sign", "sign a file with the card; base64 on standard output");
    sign->add_option("FILE", args.file, "the data (- for standard input)")->required();
    sign->add_option("--multi", args.separator,
                     "the file holds items separated by SEP: one signature per item, joined by SEP")
        ->type_name("SEP");
    AddReaderOption(sign, args);
    AddPinOption(sign, args);
    OnChosen(sign, action, [&args](const Printer& p) {
        return WithCardOptions(
            args, [&](const CardOptions& o) { return Sign(o, args.file, args.separator, p); });
    });
}

void AddCertificateCommands(CLI::App& app, Arguments& args, Action& action) {
    CLI::App* verify = app.add_subcommand(
        "verify", "check a signature against a certificate, and the certificate against a root");
    verify->add_option("--cert", args.cert, "the signer's certificate (DER or PEM)")->required();
    // Goes to signerRoot, not to root: the option may be left out here and VerifySignature must be
    // able to see that, while cert verify requires its root.
    verify->add_option("--root", args.signerRoot,
                       "the root certificate (default: $VESKA_CLIENT_ROOT, else root.der in "
                       "the system directory; without one the certificate is not checked)");
    AddAtOption(verify, args);
    verify->add_option("FILE", args.file, "the signed data")->required();
    verify->add_option("SIGNATURE", args.signature, "the signature (base64 or 128 bytes)")
        ->required();
    OnChosen(verify, action, [&args](const Printer& p) {
        // The values go in by position, and cert, file and signature have the same type, so a
        // swapped pair would still compile.
        return VerifySignature({args.cert, args.file, args.signature, args.signerRoot, args.at}, p);
    });

    CLI::App* cert = app.add_subcommand("cert", "certificates: verify, items, export");
    cert->require_subcommand(1);
    CLI::App* check =
        cert->add_subcommand("verify", "check a certificate against a root certificate");
    check->add_option("--root", args.root, "the root certificate (DER or PEM)")->required();
    check->add_option("CERT", args.cert, "the certificate")->required();
    AddAtOption(check, args);
    OnChosen(check, action, [&args](const Printer& p) {
        return VerifyCertificate(args.root, args.cert, args.at, p);
    });

    CLI::App* items =
        cert->add_subcommand("items", "the holder and enterprise items of a certificate");
    items->add_option("CERT", args.cert, "the certificate (DER or PEM)")->required();
    OnChosen(items, action, [&args](const Printer& p) { return CertificateItems(args.cert, p); });

    CLI::App* exported = cert->add_subcommand("export", "write one of the card's certificates");
    exported->add_flag("--force-binary", args.binaryToTerminal,
                       "write DER even when standard output is a terminal");
    CLI::Option* signing = exported->add_flag("--sign", args.signing, "the signing certificate");
    CLI::Option* encryption =
        exported->add_flag("--enc", args.encryption, "the encryption certificate");
    // Refuses the two flags together; giving neither is not caught by this, so the action checks
    // for it.
    signing->excludes(encryption);
    exported->add_flag("--pem", args.pem, "PEM instead of DER");
    exported->add_option("-o,--out", args.out, "the file to write (default: standard output)");
    AddReaderOption(exported, args);
    OnChosen(exported, action, [&args](const Printer& p) {
        if (!args.signing && !args.encryption) {
            // Outcome is spelled out since a lambda with no declared return type needs both
            // returns to have the same type.
            return Outcome{veska_cli::ToolFailure(Exit::kUsage, "choose --sign or --enc")};
        }
        return WithCardOptions(args, [&](const CardOptions& o) {
            // Exactly one of the two flags is set by now, so encryption alone tells which
            // certificate is meant: false is the signing one.
            return ExportCertificate(
                o, {args.encryption, args.pem, args.binaryToTerminal, args.out}, p);
        });
    });
}

void AddEnvelopeCommands(CLI::App& app, Arguments& args, Action& action) {
    CLI::App* seal = app.add_subcommand("seal", "seal a file into an envelope for a certificate");
    seal->add_option("--cert", args.cert, "the recipient's encryption certificate")->required();
    seal->add_option("IN", args.in, "the data (- for standard input)")->required();
    seal->add_option("OUT", args.out, "the envelope (- for standard output)")->required();
    // seal takes a reader although --cert names the recipient's certificate, because its action
    // goes through WithCardOptions as open's does.
    AddReaderOption(seal, args);
    OnChosen(seal, action, [&args](const Printer& p) {
        return WithCardOptions(
            args, [&](const CardOptions& o) { return Seal(o, args.cert, args.in, args.out, p); });
    });

    CLI::App* open = app.add_subcommand("open", "open an envelope with the card");
    open->add_option("IN", args.in, "the envelope (- for standard input)")->required();
    open->add_option("OUT", args.out, "the data (- for standard output)")->required();
    AddReaderOption(open, args);
    OnChosen(open, action, [&args](const Printer& p) {
        return WithCardOptions(
            args, [&](const CardOptions& o) { return OpenEnvelope(o, args.in, args.out, p); });
    });
}

void AddOtherCommands(CLI::App& app, Arguments& args, Action& action) {
    CLI::App* readers =
        app.add_subcommand("readers", "the readers, their cards and how the library names them");
    readers->add_flag("--watch", args.watch, "follow insertions and removals until interrupted");
    OnChosen(readers, action, [&args](const Printer& p) {
        // ListReaders prints one record and returns; WatchReaders stays until it is interrupted or
        // fails.
        return args.watch ? veska_cli::WatchReaders(p) : veska_cli::ListReaders(p);
    });

    CLI::App* doctor = app.add_subcommand(
        "doctor", "check the service, readers, card, certificates and installation");
    OnChosen(doctor, action, [](const Printer& p) { return veska_cli::Doctor(p); });

    CLI::App* error = app.add_subcommand("error", "the message of a result code of any library");
    // No check is attached, so text that is not a number gets as far as ExplainCode.
    error->add_option("CODE", args.code, "the code")->required();
    OnChosen(error, action,
             [&args](const Printer& p) { return veska_cli::ExplainCode(args.code, p); });
}

// --version: the release and the build, as one line or in --json as
// {"version": ..., "build": ...}. --json is read before this runs, as CLI11
// runs the options' callbacks in the order they were added.
void AddVersionFlag(CLI::App& app, const Arguments& args) {
    // The throw ends the parse early, so `veska --version` works although the app requires a
    // command. CLI::Success carries exit code 0 and reaches UsageFailure by way of main's catch.
    app.add_flag_callback(
        "--version",
        [&args] {
            if (args.json) {
                Printer(true).Print(veska_cli::Record()
                                        .Add("version", VESKA_VERSION)
                                        .Add("build", VESKA_VERSION_FULL));
            } else {
                std::printf("veska %s\n", VESKA_VERSION_FULL);
            }
            throw CLI::Success();
        },
        "show the version and build");
}

// The failure of a command line the parser refused, in the --json form when asked.
int UsageFailure(const CLI::App& app, const CLI::ParseError& error, const CommandLine& line) {
    // line.json comes from ReadCommandLine, before the parse; args.json may not be filled in yet
    // when the parse stops on an error.
    if (!line.json) {
        // app.exit prints the message or the help page and returns CLI11's own number for the kind
        // of error. A nonzero one becomes Exit::kUsage, so a script sees a single status for a
        // refused command line; 0 from --help or --version stays 0.
        const int status = app.exit(error);
        return status == 0 ? 0 : static_cast<int>(Exit::kUsage);
    }
    if (error.get_exit_code() == 0) return app.exit(error);  // --help prints its page
    return Printer(true).Fail(veska_cli::CommandPath(app, line.words),
                              veska_cli::ToolFailure(Exit::kUsage, error.what()));
}

}  // namespace

int main(int argc, char** argv) {
    veska_cli::PrintUtf8();
    CLI::App app{"veska: the smart-card system from the command line"};
    app.name("veska");
    // Lets an option the command does not know go up to the app, so `veska readers --json` works
    // as well as `veska --json readers`. Subcommands take this setting from their parent when they
    // are created, so it has to come before the Add calls.
    app.fallthrough();
    app.require_subcommand(1);
    Arguments args;
    Action action;
    app.add_flag("--json", args.json, "print results as JSON");
    app.add_flag("--verbose", args.verbose,
                 "tell on standard error what the tool does: readers probed, PC/SC results, "
                 "library calls, files read");
    AddVersionFlag(app, args);
    AddCardCommands(app, args, action);
    AddCertificateCommands(app, args, action);
    AddEnvelopeCommands(app, args, action);
    AddOtherCommands(app, args, action);
    // help gets no action through OnChosen; it depends on RewriteHelp changing the words before
    // the parse.
    app.add_subcommand("help", "show the commands, or with a command its page (as --help)");
    veska_cli::AddHelpPages(app);
    // Looks at the raw arguments before the parser does. The refusal is reported a little later,
    // because its form and command path need the result of ReadCommandLine.
    const std::optional<Failure> pin = veska_cli::RefusePinArgument(argc, argv);
    CommandLine line = veska_cli::ReadCommandLine(argc, argv);
    // No command takes a command to run after "--".
    const bool commandAfter = static_cast<int>(line.words.size()) + 1 < argc;
    if (pin) {
        return Printer(line.json).Fail(veska_cli::CommandPath(app, line.words), *pin);
    }
    // The words may change from here on, so commandAfter, which compares their number with argc,
    // has to be worked out earlier. With `veska card -- ls` argc is 4; if the words are just
    // "card", 1 + 1 < 4 makes it true.
    veska_cli::RewriteHelp(&line.words);
    if (std::optional<Failure> unknown = veska_cli::CheckCommandWords(app, line.words)) {
        return Printer(line.json).Fail("", *unknown);
    }
    try {
        // CLI11's parse of a vector takes the arguments last first and without the program name:
        // "pin", "verify" must go in as "verify", "pin".
        std::vector<std::string> reversed(line.words.rbegin(), line.words.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here too, as CLI11 signals them with exceptions derived from
        // ParseError.
        return UsageFailure(app, e, line);
    }
    // Checked after the parse, which sets action.name for the message, and before run, so the
    // command has not started when it is refused.
    if (commandAfter) {
        return Printer(line.json).Fail(
            action.name, veska_cli::ToolFailure(Exit::kUsage, "takes no command after --"));
    }
    // Trace writes nothing until this is set, so it must come between the parse that fills args
    // and the run.
    veska_cli::SetVerbose(args.verbose);
    const Printer printer(args.json);
    // The parse has only recorded the action; the command's own work begins here, once the checks
    // of the command line have passed.
    const Outcome outcome = action.run(printer);
    if (const auto* failure = std::get_if<veska_cli::Failure>(&outcome)) {
        // What Fail returns becomes the exit status of the program, here as in the earlier
        // refusals.
        return printer.Fail(action.name, *failure);
    }
    return 0;
}
