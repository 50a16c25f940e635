// SPDX-License-Identifier: Apache-2.0
// A test hook: with TESTTKVWIN_STATE_FILE set, the dialog writes its layout
// and the result list, one line of text each, to that file whenever the list
// changes, so that a test driving the window from outside can read them.
// Off unless the variable is set. The PIN field is never written.
#pragma once

#include <string>
#include <vector>

namespace testconsole {

// One child window of the dialog as the system made it from the template.
struct ControlState {
    int id = 0;
    std::string className;                                        // UTF-8
    std::string text;                                             // UTF-8; never the PIN field's
    int unitX = 0, unitY = 0, unitWidth = 0, unitHeight = 0;      // dialog units
    int pixelX = 0, pixelY = 0, pixelWidth = 0, pixelHeight = 0;  // in the client area
};

struct DialogState {
    std::string fontFace;
    int baseUnitX = 0;  // pixels per 4 horizontal dialog units
    int baseUnitY = 0;  // pixels per 8 vertical dialog units
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<std::string> lines;  // UTF-8, top first
    // Filled by the dialogs that can list their controls.
    bool hasScreenPlace = false;
    int clientScreenX = 0;  // the client area's top left corner on the screen
    int clientScreenY = 0;
    std::vector<ControlState> controls;
};

// The file named by TESTTKVWIN_STATE_FILE; empty when it is not set.
std::string StateFilePath();

// Replaces the file at `path` in one step (written beside it, then renamed):
//   font <face>
//   base-units <x> <y>
//   client <width> <height>
//   client-screen <x> <y>                                  (when known)
//   control <id> <class> <units x y w h> <pixels x y w h> <text>   (one per control)
//   line <text>          (one per list line, top first)
void WriteState(const std::string& path, const DialogState& state);

}  // namespace testconsole
