// SPDX-License-Identifier: Apache-2.0
// The test console on Windows: one modal dialog over the provider library;
// the program ends when the dialog closes. The card is not closed on the way
// out.
#include <windows.h>

#include "TestTKVWinDlg.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    testconsole::TestTKVWinDlg dialog(testconsole::LinkedProvider());
    dialog.Run(instance);
    return 0;
}
