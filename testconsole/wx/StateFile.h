// A test hook: with TESTTKVWIN_STATE_FILE set, the dialog writes its layout
// and the result list, one line of text each, to that file whenever the list
// changes, so that a test driving the window from outside can read them.
// Off unless the variable is set. The PIN field is never written.
#pragma once

#include <string>
#include <vector>

namespace testconsole {

struct DialogState {
    std::string fontFace;
    int baseUnitX = 0;  // pixels per 4 horizontal dialog units
    int baseUnitY = 0;  // pixels per 8 vertical dialog units
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<std::string> lines;  // UTF-8, top first
};

// The file named by TESTTKVWIN_STATE_FILE; empty when it is not set.
std::string StateFilePath();

// Replaces the file at `path` in one step (written beside it, then renamed):
//   font <face>
//   base-units <x> <y>
//   client <width> <height>
//   line <text>          (one per list line, top first)
void WriteState(const std::string& path, const DialogState& state);

}  // namespace testconsole
