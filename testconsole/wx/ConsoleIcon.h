// SPDX-License-Identifier: Apache-2.0
// The console's application icon, drawn at run time: a card with its chip.
#pragma once

#include <wx/iconbndl.h>

namespace testconsole {

// The icon in the sizes the title bar (16 x 16) and the task bar (32 x 32) use.
wxIconBundle ConsoleIcons();

}  // namespace testconsole
