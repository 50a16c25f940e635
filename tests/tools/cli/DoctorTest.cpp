// SPDX-License-Identifier: Apache-2.0
// veska doctor on the bench: a healthy card in a complete installation, a
// card whose certificates expire or have expired, a locked PIN, settings at
// fault and no smart-card service. Each check's verdict and the exit status
// are what a help desk reads; doctor never presents a PIN or prints a secret.
#include <openssl/pem.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "CliSupport.h"
#include "support/ScopedEnvironment.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

constexpr char kFixtureBuiltInPin[] = "90815090";
constexpr char kFixtureMasterKey[] = "A5C3E1F70B29D46E";
constexpr long kDay = 24 * 60 * 60;

// The check's field ("status", "summary", ...) in doctor's JSON report.
std::string CheckField(const std::string& json, const std::string& check,
                       const std::string& field) {
    for (int i = 0;; ++i) {
        const std::string at = "checks/" + std::to_string(i) + "/";
        const std::optional<std::string> name = JsonValue(json, at + "check");
        if (!name) return "(no check " + check + ")";
        if (*name == check) return JsonValue(json, at + field).value_or("(none)");
    }
}

// The DER certificate valid from a day ago until the given seconds from now,
// signed again by the test root.
Bytes ReissuedUntil(const Bytes& der, long secondsFromNow) {
    const test_support::X509Ptr cert = ParseDer(der);
    FILE* keyFile = std::fopen(Fixture("root-key.pem").c_str(), "r");
    if (!cert || keyFile == nullptr) return {};
    const test_support::PkeyPtr key(PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr));
    std::fclose(keyFile);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), secondsFromNow);
    if (!key || X509_sign(cert.get(), key.get(), EVP_sha1()) == 0) return {};
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert.get(), &out);
    Bytes reissued(out, out + std::max(length, 0));
    OPENSSL_free(out);
    return reissued;
}

class Doctor : public VeskaTest {
  protected:
    void SetUp() override {
        VeskaTest::SetUp();
        MakeInstall();
    }

    // A complete installation of its own: the tool, the card access library
    // and the provider with its tkvconfig.ini naming the fixture
    // certificates; the card client library and the drivers in the system
    // directory, the root configured for the card client library.
    void MakeInstall() {
        const fs::path root = TempPath("install");
        const fs::path libraries = fs::path(VESKA_DRIVER_DIR).parent_path();
        fs::create_directories(root / "bin");
        fs::create_directories(root / "lib");
        fs::copy_file(VESKA_CLI_PATH, root / "bin" / "veska");
        // The card access library under the name the tool asks the loader
        // for (its SONAME).
        for (const char* library : {"libvkVeskaApp.so.1", "libTKV.so"})
            fs::copy_file(libraries / library, root / "lib" / library);
        std::ofstream(root / "lib" / "tkvconfig.ini")
            << "[certs]\nroot = " << Fixture("root.der") << "\nserver = server1s.cer\n"
            << "verify = " << Fixture("server1s.cer") << "\nenv = " << Fixture("card300-enc.der")
            << "\n";
        fs::copy_file(Fixture("server1s.cer"), root / "lib" / "server1s.cer");
        program_ = (root / "bin" / "veska").string();
    }

    RunResult RunDoctor(bool json) const {
        return RunVeskaAt(program_, json ? std::vector<std::string>{"--json", "doctor"}
                                         : std::vector<std::string>{"doctor"});
    }

    // A 300-family card profile whose signing and encryption certificates
    // are the given files (absolute names).
    std::string ProfileWith(const std::string& signing, const std::string& encryption) const {
        std::ifstream in(Fixture("card300.ini"));
        std::ostringstream profile;
        const std::regex fileLine(R"(^(private|[0-9A-F]{4}) = (.*)$)");
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (!std::regex_match(line, match, fileLine)) {
                profile << line << "\n";
                continue;
            }
            std::string file = Fixture(match[2]);
            if (match[1] == "1007") file = signing;
            if (match[1] == "1006") file = encryption;
            profile << match[1] << " = " << file << "\n";
        }
        const std::string path = TempPath("card.ini");
        std::ofstream(path) << profile.str();
        return path;
    }

    // The card's encryption certificate, issued again to end so many seconds from now.
    std::string ProfileExpiringIn(long seconds) const {
        const std::string cert =
            TempFile("enc.der", ReissuedUntil(ReadFileBytes(Fixture("card300-enc.der")), seconds));
        return ProfileWith(Fixture("card300-sign.der"), cert);
    }

    const test_support::ScopedEnvironment root_{"VESKA_CLIENT_ROOT", Fixture("root.der").c_str()};
    std::string program_;
};

TEST_F(Doctor, AHealthyCardPassesEveryCheck) {
    const RunResult json = RunDoctor(true);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    for (const char* check : {"service", "readers", "card", "signing_certificate",
                              "encryption_certificate", "settings", "client_library", "provider"}) {
        EXPECT_EQ(CheckField(json.out, check, "status"), "ok") << check << "\n" << json.out;
    }
    EXPECT_EQ(CheckField(json.out, "card", "family"), "300 family");
    EXPECT_EQ(CheckField(json.out, "card", "reader"), Bench().ReaderName(0));
    EXPECT_EQ(CheckField(json.out, "card", "certificate_id"), "5E1103000000000000A1");
    EXPECT_EQ(CheckField(json.out, "card", "name"), "张伟");
    EXPECT_EQ(JsonValue(json.out, "checks/1/pcsc_readers/1/atr"), "null") << json.out;
    EXPECT_EQ(CheckField(json.out, "signing_certificate", "valid_to"),
              OpenSslValidity(ReadFileBytes(Fixture("card300-sign.der")), true));
    EXPECT_EQ(CheckField(json.out, "signing_certificate", "chain"), "valid");
    EXPECT_EQ(CheckField(json.out, "pin", "status"), "unknown");
    EXPECT_EQ(CheckField(json.out, "pin", "retries_left"), "null");
    EXPECT_EQ(JsonValue(json.out, "failed"), "0");

    const RunResult text = RunDoctor(false);
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("ok      card: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("unknown pin: tries left unknown"), std::string::npos) << text.out;
    for (const RunResult* run : {&json, &text}) {
        EXPECT_EQ(run->out.find(kFixtureBuiltInPin), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find(kFixtureMasterKey), std::string::npos) << run->out;
    }
}

// The card counts tries: a wrong PIN before and after doctor leaves one try
// fewer each, so doctor neither presented a wrong PIN nor the right one.
TEST_F(Doctor, PresentsNoPinAndTellsALockedPinAsUnknown) {
    const auto verify = [](const std::string& pin) {
        return RunVeska({"--json", "pin", "verify", "--pin-fd", "3"}, {.pinFd3 = pin + "\n"});
    };
    EXPECT_EQ(JsonValue(verify("11111111").out, "retries_left"), "2");
    EXPECT_EQ(RunDoctor(true).status, 0);
    EXPECT_EQ(JsonValue(verify("11111111").out, "retries_left"), "1");

    const RunResult locked = verify("11111111");
    EXPECT_EQ(locked.status, kPinStatus);
    EXPECT_EQ(JsonValue(locked.out, "locked"), "true") << locked.out;
    EXPECT_EQ(JsonValue(locked.out, "retries_left"), "0");
    const RunResult json = RunDoctor(true);
    EXPECT_EQ(CheckField(json.out, "pin", "status"), "unknown") << json.out;
    EXPECT_EQ(CheckField(json.out, "pin", "locked"), "null");
    EXPECT_NE(CheckField(json.out, "pin", "remedy").find("unlock"), std::string::npos);
    // Still locked: the right PIN is refused too.
    EXPECT_EQ(JsonValue(verify(kPin).err, "code"), "51080");
}

struct ValidityCase {
    const char* what;
    std::function<std::string()> profile;
    const char* signing;     // the signing certificate's status
    const char* encryption;  // the encryption certificate's status
    const char* summary;     // the start of the failing or warning check's summary
    const char* chain;
    int status;
};

TEST_F(Doctor, CertificatesThatExpireOrHaveExpiredAreNamed) {
    const ValidityCase cases[] = {
        {"expired signing certificate",
         [this] { return ProfileWith(Fixture("verify-expired.der"), Fixture("card300-enc.der")); },
         "fail", "ok", "expired on 2015-12-31T23:59:59Z",
         "not checked: outside the validity period", kVerification},
        {"encryption certificate expiring in ten days",
         [this] { return ProfileExpiringIn(10 * kDay); }, "ok", "warn", "expires within 30 days",
         "valid", 0},
        {"encryption certificate expiring in forty days",
         [this] { return ProfileExpiringIn(40 * kDay); }, "ok", "ok", "valid until", "valid", 0},
    };
    for (const ValidityCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(Bench().Insert(0, c.profile(), &error)) << error;
        const RunResult json = RunDoctor(true);
        EXPECT_EQ(json.status, c.status) << json.err;
        EXPECT_EQ(CheckField(json.out, "signing_certificate", "status"), c.signing) << json.out;
        EXPECT_EQ(CheckField(json.out, "encryption_certificate", "status"), c.encryption);
        const char* check =
            std::string(c.signing) != "ok" ? "signing_certificate" : "encryption_certificate";
        EXPECT_EQ(CheckField(json.out, check, "summary").rfind(c.summary, 0), 0u) << json.out;
        EXPECT_EQ(CheckField(json.out, check, "chain"), c.chain);
    }
}

struct SettingsCase {
    const char* what;
    const char* contents;  // null: no file
    const char* summary;   // part of the settings check's summary
};

TEST_F(Doctor, SettingsAtFaultNameTheFileAndTheKey) {
    const SettingsCase cases[] = {
        {"a missing file", nullptr, "VKVESKA_CONFIG names "},
        {"no pinChangeMasterKey", "[vkVeskaApp]\nbuiltInPin = 90815090\n",
         "pinChangeMasterKey is missing"},
        {"a master key that is no hex", "[vkVeskaApp]\npinChangeMasterKey = A5C3E1F70B29D46G\n",
         "pinChangeMasterKey is not 16 hex digits"},
        {"a line that is no ini text", "[vkVeskaApp]\nbuiltInPin 90815090\n", "line 2"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("vkveska.conf");
        fs::remove(path);
        if (c.contents != nullptr) std::ofstream(path) << c.contents;
        const test_support::ScopedEnvironment settings("VKVESKA_CONFIG", path.c_str());
        const RunResult json = RunDoctor(true);
        EXPECT_EQ(json.status, kConfiguration) << json.err;
        EXPECT_EQ(CheckField(json.out, "settings", "status"), "fail") << json.out;
        const std::string summary = CheckField(json.out, "settings", "summary");
        EXPECT_NE(summary.find(c.summary), std::string::npos) << summary;
        EXPECT_NE(summary.find(path), std::string::npos) << summary;
        // The card is checked all the same.
        EXPECT_EQ(CheckField(json.out, "card", "status"), "ok");
        EXPECT_EQ(json.out.find("A5C3E1F70B29D46G"), std::string::npos) << json.out;
    }
}

TEST_F(Doctor, NoServiceFailsWithHowToStartIt) {
    const test_support::ScopedEnvironment noService("PCSCLITE_CSOCK_NAME",
                                                    "/nonexistent/pcscd.comm");
    const RunResult json = RunDoctor(true);
    EXPECT_EQ(json.status, kCard) << json.err;
    EXPECT_EQ(CheckField(json.out, "service", "status"), "fail") << json.out;
    EXPECT_NE(CheckField(json.out, "service", "remedy").find("start the smart-card service"),
              std::string::npos);
    EXPECT_EQ(JsonValue(json.err, "status"), std::to_string(kCard)) << json.err;
    const RunResult text = RunDoctor(false);
    EXPECT_NE(text.out.find("fail    service: the smart-card service (pcscd) is not reachable\n"),
              std::string::npos)
        << text.out;
}

TEST_F(Doctor, AMissingClientLibraryOrProviderCertificateFails) {
    const fs::path lib = fs::path(program_).parent_path().parent_path() / "lib";
    fs::remove(lib / "server1s.cer");
    const RunResult noServer = RunDoctor(true);
    EXPECT_EQ(noServer.status, kConfiguration) << noServer.err;
    EXPECT_EQ(CheckField(noServer.out, "provider", "status"), "fail");
    EXPECT_NE(CheckField(noServer.out, "provider", "summary").find("server1s.cer"),
              std::string::npos);

    const test_support::ScopedEnvironment noSystemDirectory("VESKA_SYSTEM_DIR",
                                                            TempPath("install").c_str());
    const RunResult noClient = RunDoctor(true);
    EXPECT_EQ(CheckField(noClient.out, "client_library", "status"), "fail") << noClient.out;
    EXPECT_NE(CheckField(noClient.out, "client_library", "summary").find("libcpucard_client.so"),
              std::string::npos);
    EXPECT_EQ(noClient.status, kCard);
}

}  // namespace
}  // namespace cli_test
