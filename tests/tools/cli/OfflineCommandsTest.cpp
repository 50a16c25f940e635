// SPDX-License-Identifier: Apache-2.0
// The commands that need no card: usage, error texts, certificate and
// signature checks, certificate items, and the files they refuse.
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "CliSupport.h"
#include "support/ScopedEnvironment.h"
#include "veska_version.h"

namespace cli_test {
namespace {

using OfflineTest = TempFilesTest;

TEST_F(OfflineTest, HelpListsEveryCommand) {
    const RunResult help = RunVeska({"help"});
    EXPECT_EQ(help.status, 0);
    // The two spaces before the name are the indentation of the command list. They keep a mention
    // of the word inside a sentence from counting as an entry.
    for (const char* command :
         {"readers", "card", "pin", "sign", "verify", "cert", "seal", "open", "error"}) {
        EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
    }
    // The test bench has its own program, veska-bench, in the build tree only.
    EXPECT_EQ(help.out.find("  bench"), std::string::npos) << help.out;
    const RunResult pinHelp = RunVeska({"pin", "change", "--help"});
    EXPECT_EQ(pinHelp.status, 0);
    EXPECT_NE(pinHelp.out.find("--pin-fd"), std::string::npos);
}

// --version needs no command, and --json before or after it gives the record.
TEST_F(OfflineTest, VersionTellsTheReleaseAndTheBuild) {
    // The plain line carries only the full version, while the JSON record has the release and the
    // full version in separate fields.
    const std::string line = std::string("veska ") + VESKA_VERSION_FULL + "\n";
    const std::string json = std::string(R"({"version":")") + VESKA_VERSION + R"(","build":")" +
                             VESKA_VERSION_FULL + "\"}\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--version"}, line},
        {{"--json", "--version"}, json},
        {{"--version", "--json"}, json},
    };
    // The whole output is compared, so a further line or a changed order of the JSON fields fails
    // as well.
    for (const auto& [arguments, expected] : cases) {
        const RunResult result = RunVeska(arguments);
        EXPECT_EQ(result.status, 0) << arguments.front();
        EXPECT_EQ(result.out, expected) << arguments.front();
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(OfflineTest, UsageErrorsEndWithTheUsageStatus) {
    // The cases go from no arguments at all through missing operands to malformed values: a reader
    // without its second number, a moment that is only a year, and a code with a letter behind its
    // digits. "bench" is refused like any unknown word, with or without a command after it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"sign"},
        {"pin"},
        {"verify", "data", "signature"},
        {"cert", "export"},
        {"cert", "export", "--sign", "--enc"},
        {"card", "--reader", "200"},
        {"card", "--reader", "x:1"},
        {"sign", "--pin-fd", "-3", "file"},
        {"cert", "verify", "--root", "r", "c", "--at", "2026"},
        {"error", "12x"},
        {"card", "--", "ls"},
        {"bench"},
        {"bench", "--", "ls"},
    };
    for (const auto& arguments : cases) {
        // The words are joined only to name the failing case in the messages.
        std::string line;
        for (const auto& word : arguments) line += word + " ";
        const RunResult run = RunVeska(arguments);
        EXPECT_EQ(run.status, kUsage) << line;
        EXPECT_FALSE(run.err.empty()) << line;
        // Standard output stays empty on a usage error, so a script that reads results from it
        // cannot take an error text for one.
        EXPECT_TRUE(run.out.empty()) << line;
    }
}

// One code as it is typed, the library field expected for it and the message text, complete to the
// last character.
struct CodeCase {
    const char* code;
    const char* library;
    const char* message;
};

TEST_F(OfflineTest, ErrorTellsTheMessageOfAnyCodeInUtf8) {
    // The card access messages end with ", errcode = " and the code, the provider's do not. The
    // code -1 shows that a negative number is taken as a code and not as an option, and that an
    // unknown code still gets a message and status 0.
    const CodeCase cases[] = {
        {"0", "card access", "无错误, errcode = 0"},
        {"51032", "card access", "口令无效,还可以重试2次, errcode = 51032"},
        {"50130", "card access", "读卡器中无卡, errcode = 50130"},
        {"53160", "card access", "拆分数字信封的时候没有找到填充字符, errcode = 53160"},
        {"-1", "card access", "未知错误, errcode = -1"},
        {"54120", "provider", "未验证密码!"},
        {"54130", "provider", "密码长度不正确"},
    };
    for (const CodeCase& c : cases) {
        const RunResult text = RunVeska({"error", c.code});
        EXPECT_EQ(text.status, 0) << c.code;
        // In text output the message is searched for after its label, while the JSON field below
        // has to equal it exactly.
        EXPECT_NE(text.out.find(std::string("message: ") + c.message), std::string::npos)
            << text.out;
        const RunResult json = RunVeska({"--json", "error", c.code});
        EXPECT_EQ(JsonValue(json.out, "code"), c.code);
        EXPECT_EQ(JsonValue(json.out, "library"), c.library);
        EXPECT_EQ(JsonValue(json.out, "message"), c.message);
        // Both forms must show the same fields in the same order, so a field added to one of them
        // alone fails here.
        EXPECT_EQ(JsonFieldNames(json.out), TextFieldNames(text.out));
    }
}

// OpenSSL's verdict on the certificate under the root at the moment.
bool OpenSslAcceptsCertificate(const std::string& root, const std::string& cert, time_t at) {
    const test_support::X509Ptr rootX509 = ParseDer(ReadFileBytes(root));
    const test_support::X509Ptr certX509 = ParseDer(ReadFileBytes(cert));
    if (!rootX509 || !certX509) return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    X509_STORE_add_cert(store.get(), rootX509.get());
    X509_STORE_CTX_init(ctx.get(), store.get(), certX509.get(), nullptr);
    // The moment is set after X509_STORE_CTX_init, which sets up the parameters it is stored in.
    // The 0 means no extra flags.
    X509_STORE_CTX_set_time(ctx.get(), 0, at);
    // X509_verify_cert returns 0 for a refused certificate and a negative number for an error, so
    // only 1 is acceptance.
    return X509_verify_cert(ctx.get()) == 1;
}

// A certificate, the root to check it under and the moment, once as text for --at and once as
// seconds for OpenSSL. The two forms must name the same moment, or the verdicts could differ for
// no fault of the tool.
struct CertificateCase {
    const char* root;
    const char* cert;
    const char* at;    // null: now
    time_t openSslAt;  // the same moment for OpenSSL
    bool valid;
};

TEST_F(OfflineTest, CertVerifyAgreesWithOpenSsl) {
    const time_t now = time(nullptr);
    const time_t in2030 = 1893456000;  // 2030-01-01 00:00:00 UTC
    const time_t in2020 = 1577836800;  // 2020-01-01 00:00:00 UTC
    // The signing certificate appears three times: valid now, refused in 2020 as before its
    // validity, and refused under another authority's root. So moment and issuer are each shown to
    // decide the verdict by themselves.
    const CertificateCase cases[] = {
        {"root.der", "card300-sign.der", nullptr, now, true},
        {"root.der", "card300-enc.der", "20300101000000", in2030, true},
        {"root.der", "card300-sign.der", "20200101000000", in2020, false},
        {"root.der", "verify-expired.der", nullptr, now, false},
        {"root.der", "verify-not-yet-valid.der", nullptr, now, false},
        {"root.der", "verify-other-issuer.der", nullptr, now, false},
        {"root.der", "verify-tampered.der", nullptr, now, false},
        {"other-ca.der", "card300-sign.der", nullptr, now, false},
    };
    for (const CertificateCase& c : cases) {
        std::vector<std::string> arguments = {"cert", "verify", "--root", Fixture(c.root),
                                              Fixture(c.cert)};
        if (c.at != nullptr) arguments.insert(arguments.end(), {"--at", c.at});
        const RunResult run = RunVeska(arguments);
        EXPECT_EQ(run.status, c.valid ? 0 : kVerification) << c.cert << " " << run.err;
        // OpenSSL must reach the expected verdict too. A fixture that was built wrongly is noticed
        // here instead of being blamed on veska.
        EXPECT_EQ(OpenSslAcceptsCertificate(Fixture(c.root), Fixture(c.cert), c.openSslAt), c.valid)
            << c.cert;
        // rfind with position 0 matches only at the very start, so the verdict has to be the first
        // line of the output.
        EXPECT_EQ(run.out.rfind(c.valid ? "valid: true\n" : "valid: false\n", 0), 0u)
            << c.cert << " " << run.out;
        // A refused certificate gives a verdict on standard output and, besides, the library's
        // message with its code on standard error.
        if (!c.valid) {
            EXPECT_NE(run.err.find("errcode = "), std::string::npos) << run.err;
        }
    }
}

// The expected item values of one certificate of the fixtures.
std::map<int, std::string> ExpectedItems(const std::string& section) {
    std::ifstream in(Fixture("expected-items.ini"));
    std::map<int, std::string> items;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // Each header line decides anew, so reading stops counting at the next section and lines
        // before the first header are ignored.
        if (!line.empty() && line[0] == '[') inSection = line == "[" + section + "]";
        const auto equals = line.find(" = ");
        // Finding " = " first also guarantees that the line is not empty before its first
        // character is looked at. Lines that do not start with a digit, such as comments, are
        // passed over.
        if (inSection && equals != std::string::npos &&
            std::isdigit(static_cast<unsigned char>(line[0]))) {
            // The + 3 skips the separator " = ". Only the first one splits the line, so a value
            // may contain another.
            items[std::stoi(line.substr(0, equals))] = line.substr(equals + 3);
        }
    }
    return items;
}

// Writes the certificate through OpenSSL into a memory BIO, so the PEM file in the test is not
// made by the code under test.
std::string ToPem(const Bytes& der) {
    const test_support::X509Ptr x509 = ParseDer(der);
    const test_support::BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), x509.get());
    char* data = nullptr;
    // data points into the BIO's own buffer. The text is copied into the returned string before
    // bio goes out of scope and frees it.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TEST_F(OfflineTest, CertItemsReadsDerAndPemAlike) {
    const std::map<int, std::string> expected = ExpectedItems("card300-sign");
    // An empty map would mean that the fixture was not found, and the lookups with at() below
    // would throw instead of giving a clear failure.
    ASSERT_FALSE(expected.empty());
    const std::string pem =
        TempFile("sign.pem", BytesOf(ToPem(ReadFileBytes(Fixture("card300-sign.der")))));
    // Pairs each item number of the expected values with the JSON field that shows it. The two
    // validity items are compared with the _raw fields, because the plain fields hold the
    // converted dates.
    const std::pair<int, const char*> fields[] = {
        {1, "certificate_number"}, {27, "name"},           {52, "enterprise_name"},
        {53, "insurance_number"},  {54, "id_type"},        {57, "acceptance_point"},
        {69, "id_number"},         {70, "card_number"},    {71, "enterprise_code"},
        {72, "enterprise_type"},   {21, "valid_from_raw"}, {22, "valid_to_raw"},
    };
    const Bytes der = ReadFileBytes(Fixture("card300-sign.der"));
    // The same certificate is read as DER and as PEM against one set of expected values, so a
    // difference between the two ways of reading shows up as a failure.
    for (const std::string& file : {Fixture("card300-sign.der"), pem}) {
        const RunResult json = RunVeska({"--json", "cert", "items", file});
        ASSERT_EQ(json.status, 0) << json.err;
        for (const auto& [item, name] : fields)
            EXPECT_EQ(JsonValue(json.out, name), expected.at(item)) << name;
        // The validity in ISO 8601 as OpenSSL reads it, the raw digits beside.
        EXPECT_EQ(JsonValue(json.out, "valid_from"), OpenSslValidity(der, false));
        // The flag picks the end of the validity, where false above picked its start.
        EXPECT_EQ(JsonValue(json.out, "valid_to"), OpenSslValidity(der, true));
        const RunResult text = RunVeska({"cert", "items", file});
        EXPECT_EQ(JsonFieldNames(json.out), TextFieldNames(text.out));
        EXPECT_NE(text.out.find("name: 张伟\n"), std::string::npos) << text.out;
    }
    // A certificate without holder items shows only those it has.
    const RunResult root = RunVeska({"--json", "cert", "items", Fixture("root.der")});
    // The names are compared as one string, so their order counts too. The items that could not be
    // read do not appear as empty fields but are listed under not_read.
    EXPECT_EQ(JsonFieldNames(root.out),
              "certificate_number name enterprise_name valid_from valid_from_raw valid_to "
              "valid_to_raw not_read");
    EXPECT_EQ(JsonValue(root.out, "not_read/0"), "id_type");
    // The index counts from 0. Of the twelve items compared above the root shows five, which
    // leaves seven for the indexes 0 to 6, so further_item comes at 7.
    EXPECT_EQ(JsonValue(root.out, "not_read/7"), "further_item");
}

// Encodes without line breaks. Every three bytes begun give four characters: 128 bytes give 4 * 43
// = 172. The one character more is for the null byte that EVP_EncodeBlock writes at the end, and
// the resize drops it again. Empty input gives an empty string.
std::string OpenSslBase64(const Bytes& bytes) {
    std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), bytes.data(),
                    static_cast<int>(bytes.size()));
    base64.resize(base64.size() - 1);
    return base64;
}

// A signature made by OpenSSL with the card's key, as the card would make it.
std::string OpenSslSignature(const Bytes& data) {
    FILE* file = std::fopen(Fixture("card300-key.pem").c_str(), "r");
    test_support::PkeyPtr key(file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr)
                                   : nullptr);
    if (file) std::fclose(file);
    // The buffer is larger than needed. EVP_DigestSign takes its size in length and puts the real
    // size there, 128 for this key, to which the buffer is then cut.
    Bytes signature(256);
    std::size_t length = signature.size();
    const test_support::MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, data.data(), data.size()) != 1) {
        return {};
    }
    signature.resize(length);
    return OpenSslBase64(signature);
}

TEST_F(OfflineTest, VerifyChecksSignaturesOpenSslMade) {
    const Bytes data = BytesOf("2026年12月 申报");
    const std::string signature = OpenSslSignature(data);
    // A failed signature is an empty string. It is caught here so that it does not look like a
    // refusal by veska later on.
    ASSERT_FALSE(signature.empty());
    const std::string dataFile = TempFile("data", data);
    // The same signature is stored twice, as base64 text with a newline at its end and as raw
    // bytes. verify has to accept both without being told which one it gets.
    const std::string signatureFile = TempFile("signature", BytesOf(signature + "\n"));
    const std::string raw = TempFile("signature.bin", DecodeBase64(signature));
    const std::string cert = Fixture("card300-sign.der");

    const RunResult good = RunVeska({"--json", "verify", "--cert", cert, dataFile, signatureFile});
    EXPECT_EQ(good.status, 0) << good.err;
    {
        // From the build tree the card client library is found beside the
        // card access library, without VESKA_SYSTEM_DIR.
        const test_support::ScopedEnvironment noSystemDirectory("VESKA_SYSTEM_DIR", nullptr);
        // This run also passes --root, so the certificate check has to work without the variable
        // as well as the signature check. The variable comes back when the block ends.
        const RunResult built = RunVeska(
            {"verify", "--cert", cert, "--root", Fixture("root.der"), dataFile, signatureFile});
        EXPECT_EQ(built.status, 0) << built.err;
    }
    EXPECT_EQ(JsonValue(good.out, "signature"), "valid");
    EXPECT_EQ(RunVeska({"verify", "--cert", cert, dataFile, raw}).status, 0);

    // One more character at the end of the data is enough to make the signature wrong, while
    // signature and certificate stay the same.
    const std::string otherData = TempFile("other", BytesOf("2026年12月 申报!"));
    const RunResult tampered = RunVeska({"verify", "--cert", cert, otherData, signatureFile});
    EXPECT_EQ(tampered.status, kVerification);
    EXPECT_NE(tampered.err.find("errcode = 51370"), std::string::npos) << tampered.err;
    // The verdict goes to standard output even when the check fails, and it names the signature as
    // the part that failed, not the certificate.
    EXPECT_EQ(tampered.out.rfind("valid: false\nfailed: signature\nreason: ", 0), 0u)
        << tampered.out;
    EXPECT_NE(tampered.out.find("\ncode: 51370\n"), std::string::npos) << tampered.out;
    // Data and signature belong together here, but the certificate is that of another card, so its
    // public key does not match.
    EXPECT_EQ(
        RunVeska({"verify", "--cert", Fixture("card400-sign.der"), dataFile, signatureFile}).status,
        kVerification);
}

// Raw signature bytes whose count without the white-space bytes among them
// is a multiple of 4 must not be taken for base64 text. The card keys differ
// from build to build, so texts are signed until such a signature turns up.
TEST_F(OfflineTest, RawSignaturesThatCouldPassForBase64LengthVerify) {
    const std::string cert = Fixture("card300-sign.der");
    int checked = 0;
    // The loop ends after two suitable signatures or after 64 texts. If the bytes are evenly
    // spread, about one signature in five has the wanted shape, so 64 texts are ample.
    for (int variant = 0; variant < 64 && checked < 2; ++variant) {
        const Bytes data = BytesOf("declaration " + std::to_string(variant));
        const Bytes raw = DecodeBase64(OpenSslSignature(data));
        // The arithmetic below rests on this size: 128 is itself a multiple of 4, so a signature
        // qualifies when it has 0, 4, 8 and so on white-space bytes.
        ASSERT_EQ(raw.size(), 128u);
        const auto spaces = std::count_if(raw.begin(), raw.end(), [](unsigned char b) {
            return b == ' ' || b == '\n' || b == '\r' || b == '\t';
        });
        // With one white-space byte 127 bytes are left, and 127 % 4 is 3, so the signature is
        // skipped. With four of them 124 are left and it is tried.
        if ((raw.size() - static_cast<std::size_t>(spaces)) % 4 != 0) continue;
        ++checked;
        const RunResult result = RunVeska(
            {"verify", "--cert", cert, TempFile("data", data), TempFile("signature.bin", raw)});
        EXPECT_EQ(result.status, 0) << "variant " << variant << ": " << result.err;
    }
    // Without this check the test would pass without having tried anything if no signature
    // qualified.
    EXPECT_EQ(checked, 2) << "no signature of that shape among 64 texts";
}

TEST_F(OfflineTest, BadFilesEndWithTheIoStatus) {
    const std::string data = TempFile("data", BytesOf("data"));
    // The blanks and the exclamation mark keep this text from being base64, so the file itself is
    // refused with the file status. A well-formed signature that does not match would end with
    // kVerification instead.
    const std::string signature = TempFile("signature", BytesOf("not base64 at all!"));
    const std::string notCert = TempFile("not-cert", BytesOf("hello"));
    const std::string empty = TempFile("empty");
    // The PEM starts properly but has no end line, so it is recognized as PEM and still cannot be
    // read.
    const std::string cutPem = TempFile("cut.pem", BytesOf("-----BEGIN CERTIFICATE-----\nMIIB\n"));
    const std::string cert = Fixture("card300-sign.der");
    // Bad content counts like a missing file here: the status says that an input could not be
    // used, not that a check was made and failed. Empty data is refused in the same way.
    const std::vector<std::vector<std::string>> cases = {
        {"cert", "items", TempPath("missing.der")},
        {"cert", "items", notCert},
        {"cert", "items", empty},
        {"cert", "items", cutPem},
        {"cert", "verify", "--root", notCert, cert},
        {"verify", "--cert", cert, data, signature},
        {"verify", "--cert", cert, TempPath("missing"), signature},
        {"verify", "--cert", notCert, data, signature},
        {"verify", "--cert", cert, empty, signature},
    };
    for (const auto& arguments : cases) {
        const RunResult run = RunVeska(arguments);
        EXPECT_EQ(run.status, kIo) << arguments[0] << " " << arguments.back() << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    const RunResult json = RunVeska({"--json", "cert", "items", notCert});
    // The JSON failure repeats the exit status as a number, 6 for kIo, and names the command with
    // its subcommand.
    EXPECT_EQ(JsonValue(json.err, "status"), "6");
    EXPECT_EQ(JsonValue(json.err, "command"), "cert items");
}

// A certificate file cut short, or whose DER header is of a form the
// libraries do not read, is refused before any library reads it (the public
// key is taken by a call that has no length and would read past the bytes
// read). The whole certificate is OpenSSL's; the broken ones are made from it.
TEST_F(OfflineTest, CertificatesThatDoNotHoldTheirDerElementAreRefused) {
    const Bytes whole = ReadFileBytes(Fixture("card300-enc.der"));
    ASSERT_TRUE(ParseDer(whole));
    // The changes below rely on this form: byte 0 is the tag, byte 1 says that two length bytes
    // follow, bytes 2 and 3 are the length, and the content starts at byte 4.
    ASSERT_EQ(whole[1], 0x82);  // a SEQUENCE with two length bytes
    // Copies the first length bytes. The length must not exceed the size of the certificate, which
    // holds for the uses below.
    const auto prefix = [&whole](std::size_t length) {
        return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    };
    // The length keeps its value and is only written longer: three zero bytes and then the two
    // original ones make five. The certificate is complete, but its header has a form that is
    // refused.
    Bytes fiveLengthBytes = {0x30, 0x85, 0x00, 0x00, 0x00};
    fiveLengthBytes.insert(fiveLengthBytes.end(), whole.begin() + 2, whole.end());
    // 0x80 announces a content without a stated length that ends at two zero bytes. These are
    // added at the end, so the element is well formed as BER, though not as DER.
    Bytes indefinite = {0x30, 0x80};
    indefinite.insert(indefinite.end(), whole.begin() + 4, whole.end());
    indefinite.insert(indefinite.end(), {0x00, 0x00});
    // Six header bytes and a length of 0xffffffff make 4 GiB and 5 bytes in all. A sum kept in 32
    // bits would wrap round to 5 and seem to fit into the file.
    Bytes beyondFourGiB = {0x30, 0x84, 0xff, 0xff, 0xff, 0xff};
    beyondFourGiB.insert(beyondFourGiB.end(), whole.begin() + 4, whole.end());
    // The cuts fall at different places: inside the content, right before its last byte, right
    // after the header and within the length bytes. The PEM case has intact begin and end lines,
    // so the cut shows only after decoding.
    const std::pair<const char*, Bytes> broken[] = {
        {"cut in half", prefix(whole.size() / 2)},
        {"one byte short", prefix(whole.size() - 1)},
        {"header only", prefix(4)},
        {"length bytes cut", prefix(3)},
        {"five length bytes", fiveLengthBytes},
        {"indefinite length", indefinite},
        {"length beyond 4 GiB", beyondFourGiB},
        {"PEM of a cut certificate",
         BytesOf("-----BEGIN CERTIFICATE-----\n" + OpenSslBase64(prefix(whole.size() - 100)) +
                 "\n-----END CERTIFICATE-----\n")},
    };
    const Bytes data = BytesOf("declaration");
    const std::string dataFile = TempFile("data", data);
    const std::string signature = TempFile("signature", BytesOf(OpenSslSignature(data)));
    const std::string good = Fixture("card300-sign.der");
    const std::string root = Fixture("root.der");
    for (const auto& [name, bytes] : broken) {
        const std::string cert = TempFile("broken.der", bytes);
        // The broken file takes each part a certificate can play: recipient of an envelope,
        // signer, root and the certificate being checked or read. The other inputs are good, so
        // only the broken file can be the cause of the refusal.
        const std::vector<std::vector<std::string>> commands = {
            {"seal", "--cert", cert, dataFile, TempPath("envelope")},
            {"verify", "--cert", cert, dataFile, signature},
            {"verify", "--cert", good, "--root", cert, dataFile, signature},
            {"cert", "verify", "--root", cert, good},
            {"cert", "verify", "--root", root, cert},
            {"cert", "items", cert},
        };
        for (const auto& arguments : commands) {
            const RunResult run = RunVeska(arguments);
            EXPECT_EQ(run.status, kIo) << name << ": " << arguments[0] << " " << run.err;
            // The message must name the broken file. That matters for the commands that take two
            // certificates, where the user could not tell which one is meant.
            EXPECT_NE(run.err.find(cert + ": not a whole DER certificate"), std::string::npos)
                << name << ": " << run.err;
        }
        // seal has to refuse the certificate before it creates its output, so no empty or partial
        // envelope is left behind.
        EXPECT_FALSE(std::filesystem::exists(TempPath("envelope"))) << name;
    }
    // What follows a whole certificate is no part of it, as before.
    Bytes trailing = whole;
    // The length in the header says where the certificate ends, so the three bytes after it are
    // not counted, and the file is read like the whole one.
    trailing.insert(trailing.end(), {0x00, 0x01, 0x02});
    const RunResult items = RunVeska({"cert", "items", TempFile("trailing.der", trailing)});
    EXPECT_EQ(items.status, 0) << items.err;
}

// veska verify checks the signer's certificate against --root, else the
// configured root ($VESKA_CLIENT_ROOT, else root.der in the system
// directory), and says so; without a root it says that the certificate was
// not checked.
TEST_F(OfflineTest, VerifyChecksTheCertificateAgainstARootOrSaysItDidNot) {
    const Bytes data = BytesOf("2026年12月 申报");
    const std::string dataFile = TempFile("data", data);
    const std::string signature = TempFile("signature", BytesOf(OpenSslSignature(data)));
    const std::string root = Fixture("root.der");
    const std::string otherRoot = Fixture("other-ca.der");
    // The cases that expect "not checked" need a system directory without a root.der. If one were
    // there it would be used as the configured root and those cases would fail for the wrong
    // reason.
    ASSERT_FALSE(std::filesystem::exists(std::string(VESKA_DRIVER_DIR) + "/root.der"));
    // A system directory with the card client builds and a root.der.
    const std::string systemWithRoot = TempPath("system");
    std::filesystem::create_directory(systemWithRoot);
    // Links to the contents of the driver directory let the tool find its libraries in the new
    // directory too, without adding a root.der to the original one.
    for (const auto& entry : std::filesystem::directory_iterator(VESKA_DRIVER_DIR)) {
        std::filesystem::create_symlink(
            entry.path(), std::filesystem::path(systemWithRoot) / entry.path().filename());
    }
    std::filesystem::copy_file(root, systemWithRoot + "/root.der");
    // Where a root may come from in one run and what verify has to say about it. The certificate
    // and root fields matter only for status 0.
    struct RootCase {
        const char* name;
        std::vector<std::string> options;
        const char* clientRoot;  // $VESKA_CLIENT_ROOT, null: unset
        std::string systemDirectory;
        int status;
        const char* certificate;  // the field, when the signature is valid
        std::string rootUsed;     // the root field, empty: none
    };
    const std::string missing = TempPath("missing.der");
    // Where two roots are set, the one that should win is of another issuer and the other would
    // pass, or the winner is a missing file. So a wrong order of precedence, or a silent fall back
    // to the next root, would give status 0 and be noticed.
    const RootCase cases[] = {
        {"no root anywhere", {}, nullptr, VESKA_DRIVER_DIR, 0, "not checked", ""},
        {"--root", {"--root", root}, nullptr, VESKA_DRIVER_DIR, 0, "valid", root},
        {"--root, at a moment",
         {"--root", root, "--at", "20300101000000"},
         nullptr,
         VESKA_DRIVER_DIR,
         0,
         "valid",
         root},
        {"$VESKA_CLIENT_ROOT", {}, root.c_str(), VESKA_DRIVER_DIR, 0, "valid", root},
        {"root.der in the system directory",
         {},
         nullptr,
         systemWithRoot,
         0,
         "valid",
         systemWithRoot + "/root.der"},
        {"a relative $VESKA_CLIENT_ROOT is ignored",
         {},
         "root.der",
         VESKA_DRIVER_DIR,
         0,
         "not checked",
         ""},
        {"--root of another issuer",
         {"--root", otherRoot},
         nullptr,
         VESKA_DRIVER_DIR,
         kVerification,
         nullptr,
         ""},
        {"--root before $VESKA_CLIENT_ROOT",
         {"--root", otherRoot},
         root.c_str(),
         VESKA_DRIVER_DIR,
         kVerification,
         nullptr,
         ""},
        {"$VESKA_CLIENT_ROOT of another issuer",
         {},
         otherRoot.c_str(),
         systemWithRoot,
         kVerification,
         nullptr,
         ""},
        {"expired at the moment",
         {"--root", root, "--at", "20990101000000"},
         nullptr,
         VESKA_DRIVER_DIR,
         kVerification,
         nullptr,
         ""},
        {"--root missing", {"--root", missing}, nullptr, VESKA_DRIVER_DIR, kIo, nullptr, ""},
        {"$VESKA_CLIENT_ROOT missing", {}, missing.c_str(), systemWithRoot, kIo, nullptr, ""},
    };
    for (const RootCase& c : cases) {
        // A null clientRoot leaves the variable alone, which means unset, because each round
        // removes it again further down.
        if (c.clientRoot != nullptr) setenv("VESKA_CLIENT_ROOT", c.clientRoot, 1);
        setenv("VESKA_SYSTEM_DIR", c.systemDirectory.c_str(), 1);
        std::vector<std::string> arguments = {"verify", "--cert", Fixture("card300-sign.der")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {dataFile, signature});
        const RunResult text = RunVeska(arguments);
        // The second run differs only in --json, so both forms of the output come from the same
        // files, options and environment.
        arguments.insert(arguments.begin(), "--json");
        const RunResult json = RunVeska(arguments);
        // The environment is put back before the checks, so neither the next case nor a later test
        // in this process sees the settings of this one.
        unsetenv("VESKA_CLIENT_ROOT");
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);

        EXPECT_EQ(text.status, c.status) << c.name << ": " << text.err;
        EXPECT_EQ(json.status, c.status) << c.name << ": " << json.err;
        if (c.status == kVerification) {
            EXPECT_NE(text.err.find("errcode = "), std::string::npos) << c.name << ": " << text.err;
            // The record of the failed check, with the library's code.
            EXPECT_EQ(JsonValue(json.out, "valid"), "false") << c.name << ": " << json.out;
            EXPECT_EQ(JsonValue(json.out, "failed"), "certificate") << c.name;
            // The record on standard output and the error on standard error describe the same
            // failure, so their code and their reason have to agree.
            EXPECT_EQ(JsonValue(json.out, "code"), JsonValue(json.err, "code")) << c.name;
            EXPECT_EQ(JsonValue(json.out, "reason"), JsonValue(json.err, "english")) << c.name;
            EXPECT_EQ(text.out.rfind("valid: false\nfailed: certificate\nreason: ", 0), 0u)
                << c.name << ": " << text.out;
        }
        if (c.status != 0) {
            // If the root cannot be read, no check took place, so there must be no verdict on
            // standard output. Only a failed verification prints a record.
            if (c.status != kVerification) {
                EXPECT_TRUE(text.out.empty()) << c.name << ": " << text.out;
            }
            // The checks below build a string from c.certificate, which is null in the cases that
            // end with an error.
            continue;
        }
        EXPECT_EQ(JsonValue(json.out, "valid"), "true") << c.name;
        EXPECT_EQ(JsonValue(json.out, "signature"), "valid") << c.name;
        EXPECT_EQ(JsonValue(json.out, "certificate"), c.certificate) << c.name;
        EXPECT_NE(text.out.find(std::string("certificate: ") + c.certificate + "\n"),
                  std::string::npos)
            << c.name << ": " << text.out;
        // When no root was used the field must be missing altogether, not present with empty text.
        // Otherwise it names the file that was used, which tells the user whether it came from the
        // option, the variable or the system directory.
        EXPECT_EQ(JsonValue(json.out, "root"),
                  c.rootUsed.empty() ? std::nullopt : std::optional<std::string>(c.rootUsed))
            << c.name;
        EXPECT_EQ(JsonFieldNames(json.out), TextFieldNames(text.out)) << c.name;
    }
}

// veska-bench starts a second bench of its own, with the cards it is given
// (fixture profiles by name), and runs the tool against it as a user tries it
// without hardware; it ends with the command's status.
TEST_F(OfflineTest, TheBenchProgramRunsTheToolAgainstEmulatedCards) {
    // The dash takes the place of the first card, so card400 is the second one. It is reached as
    // 200:1, and the reader's name ends in 01.
    const RunResult card =
        RunBench({"-", "card400.ini", "--", VESKA_CLI_PATH, "--json", "card", "--reader", "200:1"});
    EXPECT_EQ(card.status, 0) << card.err;
    EXPECT_EQ(JsonValue(card.out, "reader"), "Veska Virtual Reader 00 01");
    // Item 1 of the signing certificate is its number, and the card command must show the same
    // value as certificate_id.
    EXPECT_EQ(JsonValue(card.out, "certificate_id"), ExpectedItems("card400-sign").at(1));

    // A status that veska itself does not give here shows that the program's own status is passed
    // on unchanged.
    EXPECT_EQ(RunBench({"--", "/bin/sh", "-c", "exit 7"}).status, 7);
    // 127 is what a shell returns for a command it cannot find, and the bench keeps to that when
    // the program does not exist.
    EXPECT_EQ(RunBench({"--", "/nonexistent/program"}).status, 127);
}

}  // namespace
}  // namespace cli_test
