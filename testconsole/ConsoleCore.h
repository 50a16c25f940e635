// SPDX-License-Identifier: Apache-2.0
// The test console's handlers without a toolkit: what each button does with
// the PIN text and the provider library, and the lines it puts on top of the
// result list. The dialogs (wxWidgets on Linux, a native dialog on Windows)
// only pass the PIN text in and show the lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testconsole {

// The four provider exports the console calls, with their arguments as the
// provider library takes them (GBK texts, error text of at least
// TKV_ERR_TEXT_MAX bytes).
class ProviderCalls {
  public:
    virtual ~ProviderCalls() = default;
    virtual int InitCard(char* errText) = 0;
    virtual int CloseCard(char* errText) = 0;
    virtual int VerifyPassword(const char* pin, char* errText) = 0;
    virtual int SignData(const char* data, char* signatureText, unsigned* signatureTextLength,
                         char* errText) = 0;
};

// The provider library itself.
ProviderCalls& LinkedProvider();

// The result list of a dialog. Lines are GBK, as the provider writes them.
class ResultList {
  public:
    virtual ~ResultList() = default;
    virtual void InsertAtTop(const std::string& gbkLine) = 0;
};

class ConsoleCore {
  public:
    // The text the sign button signs.
    static constexpr const char* kSignedText = "abcdefgh";

    ConsoleCore(ProviderCalls& provider, ResultList& results)
        : provider_(provider), results_(results) {}

    // The buttons. `pin` is the PIN field's text in GBK; every button needs
    // it non-empty, only VerifyPin passes it on.
    void OpenCard(std::string_view pin);
    void CloseCard(std::string_view pin);
    void VerifyPin(std::string_view pin);
    void Sign(std::string_view pin);

    // Runs one of the buttons above with the PIN text a dialog read from its
    // field, wiping the text afterwards.
    using Button = void (ConsoleCore::*)(std::string_view);
    void Press(Button button, std::string pin);

  private:
    bool PinGiven(std::string_view pin);
    void ShowOutcome(int result, const char* successUtf8, const char* errText);
    void ShowSignature(const char* signatureText, unsigned length);

    ProviderCalls& provider_;
    ResultList& results_;
};

// The lines Sign inserts for a signature text, in the order of insertion: the
// slices of at most 50 characters from offsets 150, 100, 50 and 0, none past
// `length`; a slice starting at or past `length` is an empty line.
std::vector<std::string> SignatureLines(const char* signatureText, unsigned length);

// The PIN field's text, given in UTF-8, as the buttons take it: GBK, or the
// UTF-8 bytes themselves where GBK lacks a character (which the provider then
// refuses). `utf8` is wiped.
std::string PinTextInGbk(std::string& utf8);

// The console's own fixed texts in GBK ("密码为空!", "签名结果是", ...), given
// in UTF-8.
std::string Gbk(const char* utf8);

}  // namespace testconsole
