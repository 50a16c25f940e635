// The test console: one modal dialog over the provider library; the program
// ends when the dialog closes. The card is not closed on the way out.
#include <wx/app.h>

#include "TestTKVWinDlg.h"

namespace {

class TestTKVWinApp final : public wxApp {
  public:
    bool OnInit() override {
        testconsole::TestTKVWinDlg dialog(testconsole::LinkedProvider());
        dialog.ShowModal();
        return false;  // no main loop: the program ends with the dialog
    }
};

}  // namespace

wxIMPLEMENT_APP(TestTKVWinApp);
