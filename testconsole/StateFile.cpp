// SPDX-License-Identifier: Apache-2.0
#include "StateFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testconsole {
namespace {

// Turns a dialog snapshot into a text file of one record per line, each opened by a keyword.
// WriteState fills a file beside the target and closes it before ReplaceFile moves it into place,
// so a reader does not meet a file still being written.
void WriteControl(std::ostream& out, const ControlState& control) {
    out << "control " << control.id << ' ' << control.className << ' ' << control.unitX << ' '
        << control.unitY << ' ' << control.unitWidth << ' ' << control.unitHeight << ' '
        << control.pixelX << ' ' << control.pixelY << ' ' << control.pixelWidth << ' '
        << control.pixelHeight << ' ' << control.text << '\n';
}

// Renames over an existing file: the C runtime on Windows refuses to, so
// the old file goes first there (a reader may then miss the file briefly).
void ReplaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
    std::remove(to.c_str());
    std::rename(from.c_str(), to.c_str());
}

}  // namespace

std::string StateFilePath() {
    const char* path = std::getenv("TESTTKVWIN_STATE_FILE");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return path != nullptr ? path : "";
}

void WriteState(const std::string& path, const DialogState& state) {
    const std::string partial = path + ".partial";
    {
        // Binary mode keeps each line end a single byte on Windows. The enclosing block closes the
        // stream before the rename, which Windows refuses for a file still open here.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << "font " << state.fontFace << '\n'
            << "base-units " << state.baseUnitX << ' ' << state.baseUnitY << '\n'
            << "client " << state.clientWidth << ' ' << state.clientHeight << '\n';
        // Left out when unknown, since 0 0 would read as a real screen position.
        if (state.hasScreenPlace) {
            out << "client-screen " << state.clientScreenX << ' ' << state.clientScreenY << '\n';
        }
        for (const ControlState& control : state.controls) WriteControl(out, control);
        for (const std::string& line : state.lines) out << "line " << line << '\n';
    }
    ReplaceFile(partial, path);
}

}  // namespace testconsole
