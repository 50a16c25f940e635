// SPDX-License-Identifier: Apache-2.0
// The console's native Windows dialog: template 102 from the resource script,
// each button handed to the console core, the results in the list box with
// the newest line on top.
#pragma once

#include <windows.h>

#include <string>

#include "testconsole/ConsoleCore.h"
#include "testconsole/StateFile.h"

namespace testconsole {

class TestTKVWinDlg final : private ResultList {
  public:
    explicit TestTKVWinDlg(ProviderCalls& provider);

    // Runs the dialog modally; returns when it closes.
    void Run(HINSTANCE instance);

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND dialog);
    // True when the command was one of the dialog's.
    bool OnCommand(int id);
    // Runs one button of the core with the PIN field's text.
    void RunButton(ConsoleCore::Button button);
    void InsertAtTop(const std::string& gbkLine) override;
    void WriteStateForTests() const;
    DialogState CurrentState() const;

    ConsoleCore core_;
    HWND dialog_ = nullptr;
    HICON icon_ = nullptr;
    std::string stateFile_;
};

}  // namespace testconsole
