// SPDX-License-Identifier: Apache-2.0
// The console as a user meets it: the real dialog on an X server of the test's
// own (Xvfb), clicked and typed into with xdotool, over the provider and the
// emulated card behind the bench's pcscd. The dialog tells what its list
// shows through its state file (TESTTKVWIN_STATE_FILE).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProviderTestSupport.h"
#include "testbench/BenchEnvironment.h"
#include "testbench/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using test::Fixture;
using test::RunCommand;

constexpr auto kPatience = 30s;  // how long a step may take before the test gives up

// Places in dialog units, as the dialog template gives them.
struct Place {
    int x, y, width, height;
};
constexpr Place kPinField{310, 37, 169, 12};
constexpr Place kOpenCard{307, 68, 50, 14};
constexpr Place kCancel{427, 68, 50, 14};
constexpr Place kCloseCard{371, 67, 50, 14};
constexpr Place kSign{373, 91, 50, 14};
constexpr Place kVerifyPin{310, 91, 50, 14};
constexpr int kDialogWidth = 504;
constexpr int kDialogHeight = 241;
// How much of the PIN field's width (in dialog units) holds its first two or
// three characters.
constexpr int kPinFieldStartWidth = 20;

// Dialog units to pixels as Windows and wxWidgets convert them: horizontal
// units are a quarter, vertical ones an eighth of the font's base unit, rounded.
int ToPixels(int units, int baseUnit, int unitsPerBase) {
    return (units * baseUnit + unitsPerBase / 2) / unitsPerBase;
}

struct ConsoleState {
    std::string font;
    int baseX = 0, baseY = 0;
    int clientWidth = 0, clientHeight = 0;
    std::vector<std::string> lines;  // top first
};

ConsoleState ReadState(const std::string& path) {
    ConsoleState state;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "font") std::getline(fields >> std::ws, state.font);
        if (key == "base-units") fields >> state.baseX >> state.baseY;
        if (key == "client") fields >> state.clientWidth >> state.clientHeight;
        if (key == "line") state.lines.push_back(line.substr(5));
    }
    return state;
}

int GeometryValue(const std::string& xwininfo, const std::string& name) {
    const std::size_t at = xwininfo.find(name + ": ");
    return at == std::string::npos ? -1 : std::atoi(xwininfo.c_str() + at + name.size() + 2);
}

// The face the dialog should use: the Windows face where installed, else the
// CJK font the setup script installs.
std::string ExpectedFontFace() {
    return RunCommand("fc-list ':family=宋体' family").empty() ? "WenQuanYi Zen Hei" : "宋体";
}

// The base units of a face at 9 points as ImageMagick renders it (96 dots per
// inch, as the toolkit takes the display): the average width of the 52 Latin
// letters, rounded, and the height of a line.
std::pair<int, int> BaseUnitsRenderedByImageMagick(const std::string& face) {
    const std::string file = RunCommand("fc-match -f '%{file}' '" + face + "'");
    std::istringstream size(RunCommand(
        "convert -font '" + file + "' -pointsize 9 -density 96 " +
        "label:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -format '%w %h' info:"));
    int width = 0, height = 0;
    size >> width >> height;
    return {(width / 26 + 1) / 2, height};
}

template <typename Condition>
bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class ConsoleGui : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        xServer_ = StartXServer(&error).release();
        ASSERT_NE(xServer_, nullptr) << error;
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for
        setenv("GDK_BACKEND", "x11", 1);
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        // No reader driver library: the provider finds the card among the PC/SC readers.
        setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    }

    static void TearDownTestSuite() {
        if (xServer_ != nullptr) xServer_->Stop(2s);
        delete xServer_;
        xServer_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(xServer_, nullptr);
        testbench::Bench& bench = testbench::BenchEnvironment::Get();
        std::string error;
        // One card for the whole program: no test changes what the card keeps
        // (the PIN is always right or refused before the card), and a fresh
        // insertion per test only adds waits on the reader.
        if (!bench.HasEmulator(0)) {
            ASSERT_TRUE(bench.Insert(0, Fixture("card300.ini"), &error)) << error;
        }
        for (int slot = 1; slot < testbench::Bench::kSlots; ++slot) {
            if (bench.HasEmulator(slot)) bench.Eject(slot);
        }
        setenv("PCSCLITE_CSOCK_NAME", bench.SocketPath().c_str(), 1);
        setenv("TESTTKVWIN_STATE_FILE", stateFile_.c_str(), 1);
        std::filesystem::remove(stateFile_);
        console_ =
            testbench::ChildProcess::Spawn({{TESTTKVWIN_PATH}, false, stateFile_ + ".log"}, &error);
        ASSERT_NE(console_, nullptr) << error;
        ASSERT_TRUE(WaitUntil([this] { return FindWindow() && State().baseX > 0; }))
            << "the dialog did not show: " << testbench::LogTail(console_->LogPath());
    }

    void TearDown() override {
        if (console_ == nullptr) return;
        if (console_->Running()) console_->Stop(5s);
        std::filesystem::remove(stateFile_);
        std::filesystem::remove(stateFile_ + ".log");
    }

    ConsoleState State() const { return ReadState(stateFile_); }

    // Clicks the middle of a control.
    void Click(const Place& place) {
        const ConsoleState state = State();
        const int x = ToPixels(place.x + place.width / 2, state.baseX, 4);
        const int y = ToPixels(place.y + place.height / 2, state.baseY, 8);
        Xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1");
    }

    void ClearPin() {
        Click(kPinField);
        Press("ctrl+a BackSpace");
    }

    // Empties the PIN field and types `pin` into it.
    void TypePin(const std::string& pin) {
        ClearPin();
        Xdotool("type --delay 20 " + pin);
    }

    void Press(const std::string& keys) {
        Xdotool("windowfocus --sync " + window_);
        Xdotool("key --delay 20 " + keys);
    }

    // The list once it holds `count` lines (or what it holds when the patience ends).
    std::vector<std::string> LinesOnceThereAre(std::size_t count) {
        WaitUntil([&] { return State().lines.size() >= count; });
        return State().lines;
    }

    // What the list shows after a click, once the click's lines are in.
    std::vector<std::string> After(const Place& button, std::size_t newLines = 1) {
        const std::size_t before = State().lines.size();
        Click(button);
        return LinesOnceThereAre(before + newLines);
    }

    void OpenCardWith(const std::string& pin) {
        TypePin(pin);
        Press("Return");
        ASSERT_EQ(LinesOnceThereAre(1).front(), "打开卡成功!");
    }

    // The program ends on its own with exit code 0 (under the sanitizers: and
    // without a finding, which would abort it).
    void ExpectTheProgramEndsWell() {
        ASSERT_TRUE(console_->WaitForExit(kPatience));
        const int status = console_->ExitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << ": " << testbench::LogTail(console_->LogPath(), 30);
    }

    std::string WindowId() const { return window_; }

    // What the PIN field shows at its left end once the keys typed so far are
    // handled: 关闭卡 is clicked (the card stays closed) and its line awaited,
    // then the field's pixels are looked at until two looks agree.
    std::string PinFieldStartOnceTyped() {
        After(kCloseCard);
        std::string last = PinFieldStart();
        std::string now;
        WaitUntil([&] {
            now = PinFieldStart();
            return std::exchange(last, now) == now;
        });
        return now;
    }

    // A fingerprint of the pixels the PIN field shows at its left end, where
    // the first characters of the PIN are drawn and the caret after an
    // 8-character PIN is not.
    std::string PinFieldStart() {
        const ConsoleState state = State();
        const int x = ToPixels(kPinField.x, state.baseX, 4);
        const int y = ToPixels(kPinField.y, state.baseY, 8);
        const int width = ToPixels(kPinFieldStartWidth, state.baseX, 4);
        const int height = ToPixels(kPinField.height, state.baseY, 8);
        const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "+" +
                                     std::to_string(x) + "+" + std::to_string(y);
        const std::string picture = stateFile_ + ".png";
        RunCommand("import -window " + window_ + " -crop " + geometry + " +repage " + picture);
        const std::string fingerprint = RunCommand("identify -format '%#' " + picture);
        std::filesystem::remove(picture);
        return fingerprint;
    }

  private:
    static std::unique_ptr<testbench::ChildProcess> StartXServer(std::string* error) {
        // Xvfb picks a free display itself and names it on its standard output. It
        // must not reset when a console ends: a console starting meanwhile would
        // find no display.
        auto server =
            testbench::ChildProcess::Spawn({{XVFB_PATH, "-displayfd", "1", "-screen", "0",
                                             "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                            true,
                                            ""},
                                           error);
        std::string display;
        if (server == nullptr || !server->ReadLine(&display, kPatience) || display.empty()) {
            *error += " (no display from Xvfb)";
            return nullptr;
        }
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return server;
    }

    bool FindWindow() {
        std::istringstream ids(RunCommand("xdotool search --onlyvisible --name '^TestTKVWin$'"));
        return static_cast<bool>(ids >> window_) &&
               window_.find_first_not_of("0123456789") == std::string::npos;
    }

    static void Xdotool(const std::string& arguments) {
        const std::string output = RunCommand("timeout 20 xdotool " + arguments);
        EXPECT_EQ(output, "") << "xdotool " << arguments;
    }

    static testbench::ChildProcess* xServer_;
    const std::string stateFile_ = "/tmp/veska-console-" + std::to_string(getpid()) + ".state";
    std::unique_ptr<testbench::ChildProcess> console_;
    std::string window_;
};

testbench::ChildProcess* ConsoleGui::xServer_ = nullptr;

TEST_F(ConsoleGui, EnterInThePinFieldOpensTheCard) {
    TypePin("12345678");
    Press("Return");
    EXPECT_EQ(LinesOnceThereAre(1), std::vector<std::string>{"打开卡成功!"});
}

// The PIN field is a password field: what it shows tells that a PIN was
// typed, not which one (a field in clear draws two PINs differently).
TEST_F(ConsoleGui, ThePinFieldShowsNoPin) {
    ClearPin();
    const std::string empty = PinFieldStartOnceTyped();
    TypePin("12345678");
    const std::string first = PinFieldStartOnceTyped();
    TypePin("90817263");
    const std::string second = PinFieldStartOnceTyped();
    ASSERT_FALSE(empty.empty());
    EXPECT_NE(first, empty);
    EXPECT_EQ(first, second);
}

TEST_F(ConsoleGui, EveryButtonWithAnEmptyPinOnlySaysSo) {
    for (const Place& button : {kOpenCard, kCloseCard, kVerifyPin, kSign}) After(button);
    EXPECT_EQ(State().lines, std::vector<std::string>(4, "密码为空!"));
}

TEST_F(ConsoleGui, SignBeforeVerifyingIsRefused) {
    OpenCardWith("12345678");
    EXPECT_EQ(After(kSign).front(), "未验证密码!");
}

// The signature's symbols in the four lines above the heading, mapped back
// with the deployment's alphabet, verified by OpenSSL with the card's
// certificate; then the window's picture for the documentation.
TEST_F(ConsoleGui, VerifyThenSignShowsTheSignatureInFourLinesAboveTheHeading) {
    OpenCardWith("12345678");
    EXPECT_EQ(After(kVerifyPin).front(), "验证密码成功!");
    const std::vector<std::string> lines = After(kSign, 5);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "签名结果是");
    EXPECT_EQ(lines[5], "验证密码成功!");
    std::string signatureText;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].size(), i < 3 ? 50u : 22u) << "line " << i;
        signatureText += lines[i];
    }
    const test::Bytes signature =
        provider_test::DecodeWithAlphabet(provider_test::kAlphabetOne, signatureText);
    const test::Bytes certificate = test::ReadFileBytes(Fixture("card300-sign.der"));
    EXPECT_TRUE(test::VerifiesWithCertificate(certificate, provider_test::BytesOf("abcdefgh"),
                                              signature.data(), signature.size()));

    std::filesystem::remove(SCREENSHOT_PATH);
    RunCommand("import -window " + WindowId() + " " + SCREENSHOT_PATH);
    const ConsoleState state = State();
    EXPECT_EQ(RunCommand("identify -format '%w %h' " SCREENSHOT_PATH),
              std::to_string(state.clientWidth) + " " + std::to_string(state.clientHeight));
}

TEST_F(ConsoleGui, TheWindowIsTheDialogsSizeInTheChosenFont) {
    const ConsoleState state = State();
    EXPECT_EQ(state.font, ExpectedFontFace());
    // The base units are the face's at 9 points; line heights of the two
    // renderers may differ by a pixel.
    const auto [widthUnit, heightUnit] = BaseUnitsRenderedByImageMagick(state.font);
    EXPECT_EQ(state.baseX, widthUnit);
    EXPECT_NEAR(state.baseY, heightUnit, 1);
    const std::string geometry = RunCommand("xwininfo -id " + WindowId());
    EXPECT_EQ(GeometryValue(geometry, "Width"), ToPixels(kDialogWidth, state.baseX, 4));
    EXPECT_EQ(GeometryValue(geometry, "Height"), ToPixels(kDialogHeight, state.baseY, 8));
    // The title bar and the task bar take the drawn icon.
    EXPECT_NE(RunCommand("xprop -id " + WindowId() + " _NET_WM_ICON").find("Icon (32 x 32)"),
              std::string::npos);
}

TEST_F(ConsoleGui, PinsOfSevenAndNineCharactersGetTheProvidersLengthError) {
    OpenCardWith("12345678");
    for (const char* pin : {"1234567", "123456789"}) {
        TypePin(pin);
        EXPECT_EQ(After(kVerifyPin).front(), "密码长度不正确") << pin;
    }
}

TEST_F(ConsoleGui, ThreeClosesGiveThreeLinesNewestOnTop) {
    OpenCardWith("12345678");
    for (int i = 0; i < 3; ++i) After(kCloseCard);
    const std::vector<std::string> lines = State().lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "打开卡成功!");
    EXPECT_EQ(lines[2], "关闭卡成功!");
    // The card is closed by then: the card access library's text for it.
    EXPECT_EQ(lines[1], "未打开卡, errcode = 53130");
    EXPECT_EQ(lines[0], "未打开卡, errcode = 53130");
}

TEST_F(ConsoleGui, EscapeEndsTheProgram) {
    Press("Escape");
    ExpectTheProgramEndsWell();
}

TEST_F(ConsoleGui, CancelEndsTheProgram) {
    Click(kCancel);
    ExpectTheProgramEndsWell();
}

}  // namespace
