/*
 * Writes font, sizes and result lines to a partial file and renames it to the target, leaving out
 * screen place and controls even when they are filled.
 */
#include "StateFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testconsole {

std::string StateFilePath() {
    const char* path = std::getenv("TESTTKVWIN_STATE_FILE");
    return path != nullptr ? path : "";
}

void WriteState(const std::string& path, const DialogState& state) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "font " << state.fontFace << '\n'
            << "base-units " << state.baseUnitX << ' ' << state.baseUnitY << '\n'
            << "client " << state.clientWidth << ' ' << state.clientHeight << '\n';
        for (const std::string& line : state.lines) out << "line " << line << '\n';
    }
    // The block above has closed the stream, so its buffered text is written out before the
    // rename.
    std::rename(partial.c_str(), path.c_str());
}

}  // namespace testconsole
