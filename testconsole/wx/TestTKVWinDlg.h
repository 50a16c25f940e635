// The console's dialog on wxWidgets: the PIN field, five buttons and the
// result list laid out in dialog units, each button handed to the console
// core.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "testconsole/ConsoleCore.h"

class wxListBox;
class wxTextCtrl;

namespace testconsole {

// Control ids, as the Windows dialog of the console numbers them.
enum ControlId {
    kOpenCardId = 1,
    kCancelId = 2,
    kCloseCardId = 3,
    kSignId = 4,
    kVerifyPinId = 5,
    kPinFieldId = 1001,
    kResultListId = 1002,
};

class TestTKVWinDlg final : public wxDialog, private ResultList {
  public:
    explicit TestTKVWinDlg(ProviderCalls& provider);

  private:
    void CreateControls();
    void BindHandlers();
    // The PIN field's text in GBK (its UTF-8 bytes where GBK lacks a
    // character, which the provider then refuses).
    std::string PinText() const;
    // Runs one button of the core with the PIN text, wiping the text after.
    void RunButton(void (ConsoleCore::*button)(std::string_view));
    void InsertAtTop(const std::string& gbkLine) override;
    void WriteStateForTests() const;

    ConsoleCore core_;
    wxTextCtrl* pinField_ = nullptr;
    wxListBox* results_ = nullptr;
    std::string fontFace_;
    std::string stateFile_;
};

}  // namespace testconsole
