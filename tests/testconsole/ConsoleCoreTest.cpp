// SPDX-License-Identifier: Apache-2.0
// The console core's buttons against a provider whose results each case
// chooses; the lines it inserts compared with GBK texts made by iconv.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "support/GbkText.h"
#include "testconsole/ConsoleCore.h"

namespace {

using test_support::Utf8ToGbk;
using testconsole::ConsoleCore;

// Answers every call with `result`; on failure writes `errText`, on a
// successful sign writes `signature` and its length.
class ScriptedProvider final : public testconsole::ProviderCalls {
  public:
    // Stays in force for every later call until a case changes it; 0 means success and leaves the
    // error buffer alone.
    int result = 0;
    std::string errText;
    std::string signature;
    // Names of the calls in the order they arrived, which also shows when a button never reached
    // the provider.
    std::vector<std::string> calls;
    std::string pinSeen;
    std::string dataSigned;
    unsigned capacitySeen = 0;

    int InitCard(char* err) override { return Answer("init", err); }
    int CloseCard(char* err) override { return Answer("close", err); }
    int VerifyPassword(const char* pin, char* err) override {
        pinSeen = pin;
        return Answer("verify", err);
    }
    int SignData(const char* data, char* text, unsigned* length, char* err) override {
        dataSigned = data;
        // The length is the buffer's capacity on entry and the signature's size on return, so it
        // has to be read before it is overwritten below.
        capacitySeen = *length;
        if (result == 0) {
            // No terminator is written, so the core has to rely on the length. The longest
            // signature used here, 232 bytes, fits the 300 the core offers.
            std::memcpy(text, signature.data(), signature.size());
            *length = static_cast<unsigned>(signature.size());
        }
        return Answer("sign", err);
    }

  private:
    // The error text is copied with its terminator and without a length check, so errText must fit
    // the caller's buffer.
    int Answer(const char* call, char* err) {
        calls.push_back(call);
        if (result != 0) std::strcpy(err, errText.c_str());
        return result;
    }
};

class ListAtTop final : public testconsole::ResultList {
  public:
    std::deque<std::string> lines;  // top first
    void InsertAtTop(const std::string& gbkLine) override { lines.push_front(gbkLine); }
};

using Button = void (ConsoleCore::*)(std::string_view);

// call is the name ScriptedProvider records for the button. successUtf8 is null where success is
// not a single fixed line, as for signing.
struct ButtonCase {
    const char* name;
    Button button;
    const char* call;
    const char* successUtf8;
};

const ButtonCase kButtons[] = {
    {"open", &ConsoleCore::OpenCard, "init", "打开卡成功!"},
    {"close", &ConsoleCore::CloseCard, "close", "关闭卡成功!"},
    {"verify", &ConsoleCore::VerifyPin, "verify", "验证密码成功!"},
    {"sign", &ConsoleCore::Sign, "sign", nullptr},
};

class ConsoleCoreTest : public ::testing::Test {
  protected:
    ScriptedProvider provider;
    ListAtTop list;
    // Declared after provider and list because it is built from them: members are constructed in
    // this order and destroyed in reverse.
    ConsoleCore core{provider, list};
};

TEST_F(ConsoleCoreTest, EveryButtonWithAnEmptyPinOnlySaysSo) {
    for (const ButtonCase& button : kButtons) {
        SCOPED_TRACE(button.name);
        list.lines.clear();
        (core.*button.button)("");
        EXPECT_EQ(list.lines, std::deque<std::string>{Utf8ToGbk("密码为空!")});
    }
    // Checked once after the loop, so it covers all four buttons: an empty PIN is turned away
    // before the provider is called.
    EXPECT_TRUE(provider.calls.empty());
}

TEST_F(ConsoleCoreTest, EachButtonShowsItsSuccessOrTheProvidersErrorText) {
    const std::string errText = Utf8ToGbk("未打开卡");
    for (const ButtonCase& button : kButtons) {
        if (button.successUtf8 == nullptr) continue;  // signing has its own cases
        SCOPED_TRACE(button.name);
        provider.result = 0;
        list.lines.clear();
        (core.*button.button)("12345678");
        EXPECT_EQ(list.lines, std::deque<std::string>{Utf8ToGbk(button.successUtf8)});

        provider.result = 54060;
        provider.errText = errText;
        (core.*button.button)("12345678");
        // The list is not cleared between the two presses, so the error must land above the
        // earlier success line and must not replace it.
        EXPECT_EQ(list.lines, (std::deque<std::string>{errText, Utf8ToGbk(button.successUtf8)}));
        EXPECT_EQ(provider.calls.back(), button.call);
    }
}

// The PINs run from 1 to 20 characters, so a length limit or a fixed buffer in the core would
// show. The marker text then proves that the other three buttons leave VerifyPassword uncalled.
TEST_F(ConsoleCoreTest, OnlyVerifyPassesThePinOnAndNeverCutsIt) {
    for (const char* pin : {"1", "1234567", "12345678", "123456789", "12345678901234567890"}) {
        SCOPED_TRACE(pin);
        core.VerifyPin(pin);
        EXPECT_EQ(provider.pinSeen, pin);
    }
    provider.pinSeen = "untouched";
    core.OpenCard("12345678");
    core.CloseCard("12345678");
    core.Sign("12345678");
    EXPECT_EQ(provider.pinSeen, "untouched");
}

TEST_F(ConsoleCoreTest, AFailedSignShowsOnlyTheErrorText) {
    provider.result = 54120;
    provider.errText = Utf8ToGbk("未验证密码!");
    core.Sign("12345678");
    // Comparing the whole list also rules out a heading or empty signature lines after a failure.
    EXPECT_EQ(list.lines, std::deque<std::string>{provider.errText});
}

// Symbols that tell every position apart.
std::string SignatureText(std::size_t length) {
    const std::string alphabet = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789+/";
    std::string text;
    // 7 shares no factor with the 64 symbols, so each run of 64 positions uses every symbol once.
    // Adding i / 64 shifts the next run by one: position 0 gives index 0 (Q), and position 64
    // gives 449 % 64 = 1 (W).
    for (std::size_t i = 0; i < length; ++i) text += alphabet[(i * 7 + i / 64) % alphabet.size()];
    return text;
}

struct SignCase {
    std::size_t length;
    std::size_t lineLengths[4];  // top first: offsets 0, 50, 100, 150
};

// The lengths lie on and beside the line and display limits: 51 spills one symbol into the second
// line, 172 fills three lines and leaves 22, and 232 loses its last 32.
const SignCase kSignCases[] = {
    {0, {0, 0, 0, 0}},       {22, {22, 0, 0, 0}},     {49, {49, 0, 0, 0}},
    {50, {50, 0, 0, 0}},     {51, {50, 1, 0, 0}},     {172, {50, 50, 50, 22}},
    {199, {50, 50, 50, 49}}, {200, {50, 50, 50, 50}}, {232, {50, 50, 50, 50}},
};

TEST_F(ConsoleCoreTest, ASignatureShowsItsFirst200SymbolsInFourLinesAboveTheHeading) {
    for (const SignCase& sign : kSignCases) {
        SCOPED_TRACE(sign.length);
        list.lines.clear();
        provider.signature = SignatureText(sign.length);
        core.Sign("12345678");
        // There are five lines whatever the length: four for the signature, empty ones included,
        // and the heading. Since lines go in at the top, the heading at index 4 was inserted
        // first.
        ASSERT_EQ(list.lines.size(), 5u);
        EXPECT_EQ(list.lines[4], Utf8ToGbk("签名结果是"));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(list.lines[i].size(), sign.lineLengths[i]) << "line " << i;
            // substr throws when its start lies past the end. For 22 symbols and i = 1 the offset
            // is therefore held at 22 instead of 50, which gives the expected empty line.
            const std::size_t offset = std::min(provider.signature.size(), i * 50);
            EXPECT_EQ(list.lines[i], provider.signature.substr(offset, sign.lineLengths[i]));
        }
        EXPECT_EQ(provider.dataSigned, ConsoleCore::kSignedText);
        EXPECT_EQ(provider.capacitySeen, 300u);
    }
}

// The PIN field's text as the dialogs hand it to the buttons.
TEST(ConsolePinText, IsGbkWhereGbkHasTheCharactersAndTheFieldsCopyIsWiped) {
    const struct {
        const char* typedUtf8;
        std::string expected;
    } cases[] = {
        {"12345678", "12345678"},
        {"", ""},
        {"密码1234", Utf8ToGbk("密码1234")},
        // GBK has no emoji: the UTF-8 bytes go on, and the provider refuses them.
        {"1234\xF0\x9F\x94\x91", "1234\xF0\x9F\x94\x91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedUtf8);
        std::string field = c.typedUtf8;
        // Taken before the call, which overwrites the field in place. The field must keep its size
        // and hold only zero bytes, so merely clearing the string would not pass.
        const std::size_t length = field.size();
        EXPECT_EQ(testconsole::PinTextInGbk(field), c.expected);
        ASSERT_EQ(field.size(), length);
        EXPECT_EQ(field, std::string(length, '\0'));
    }
}

TEST_F(ConsoleCoreTest, APressHandsThePinTextToTheButton) {
    core.Press(&ConsoleCore::VerifyPin, "12345678");
    EXPECT_EQ(provider.pinSeen, "12345678");
    core.Press(&ConsoleCore::OpenCard, "");
    // The first press left its own line in the list, so only the newest one, at the front, is
    // compared.
    EXPECT_EQ(list.lines.front(), Utf8ToGbk("密码为空!"));
}

}  // namespace
