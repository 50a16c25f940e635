// SPDX-License-Identifier: Apache-2.0
#include "ConsoleIcon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>

namespace testconsole {
namespace {

// A blue card with a gold chip on its left half, drawn into a square of
// `size` pixels on a transparent background.
wxIcon CardIcon(int size) {
    wxBitmap bitmap(size, size, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        const int margin = size / 16;
        const int cardHeight = size * 11 / 16;
        const int top = (size - cardHeight) / 2;
        dc.SetPen(wxPen(wxColour(20, 50, 120)));
        dc.SetBrush(wxBrush(wxColour(40, 90, 190)));
        dc.DrawRoundedRectangle(margin, top, size - 2 * margin, cardHeight, size / 10.0);
        const int chip = size / 4;
        dc.SetPen(wxPen(wxColour(140, 100, 20)));
        dc.SetBrush(wxBrush(wxColour(230, 180, 50)));
        dc.DrawRoundedRectangle(size / 5, top + (cardHeight - chip) / 2, chip * 5 / 4, chip,
                                size / 20.0);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

}  // namespace

wxIconBundle ConsoleIcons() {
    wxIconBundle icons;
    icons.AddIcon(CardIcon(16));
    icons.AddIcon(CardIcon(32));
    return icons;
}

}  // namespace testconsole
