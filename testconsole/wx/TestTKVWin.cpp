// SPDX-License-Identifier: Apache-2.0
// The test console: one modal dialog over the provider library; the program
// ends when the dialog closes. The card is not closed on the way out.
#include <wx/app.h>

#include "TestTKVWinDlg.h"

namespace {

class TestTKVWinApp final : public wxApp {
  public:
    // The dialog runs in place of the main loop; its end is the program's.
    int OnRun() override {
        testconsole::TestTKVWinDlg dialog(testconsole::LinkedProvider());
        dialog.ShowModal();
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP(TestTKVWinApp);
