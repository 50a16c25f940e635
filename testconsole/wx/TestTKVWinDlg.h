// SPDX-License-Identifier: Apache-2.0
// The console's dialog on wxWidgets: the PIN field, five buttons and the
// result list laid out in dialog units, each button handed to the console
// core.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "testconsole/ConsoleCore.h"
#include "testconsole/ControlIds.h"

class wxListBox;
class wxTextCtrl;

namespace testconsole {

class TestTKVWinDlg final : public wxDialog, private ResultList {
  public:
    explicit TestTKVWinDlg(ProviderCalls& provider);

  private:
    void CreateControls();
    void BindHandlers();
    // Runs one button of the core with the PIN field's text.
    void RunButton(ConsoleCore::Button button);
    void InsertAtTop(const std::string& gbkLine) override;
    void WriteStateForTests() const;

    ConsoleCore core_;
    wxTextCtrl* pinField_ = nullptr;
    wxListBox* results_ = nullptr;
    std::string fontFace_;
    std::string stateFile_;
};

}  // namespace testconsole
