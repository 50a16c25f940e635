// SPDX-License-Identifier: Apache-2.0
#include "TestTKVWinDlg.h"

#include <vector>

#include "WideText.h"
#include "platform/SecureWipe.h"
#include "testconsole/ControlIds.h"

namespace testconsole {
namespace {

// The buttons that call the core.
struct ButtonHandler {
    int id;
    ConsoleCore::Button button;
};
// Cancel has no row because OnCommand ends the dialog for it before searching here.
constexpr ButtonHandler kButtonHandlers[] = {
    {kOpenCardId, &ConsoleCore::OpenCard},
    {kCloseCardId, &ConsoleCore::CloseCard},
    {kVerifyPinId, &ConsoleCore::VerifyPin},
    {kSignId, &ConsoleCore::Sign},
};

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// The reported length leaves out the terminator, hence the extra character, and may exceed the
// real length, so the count actually copied decides the final size. An empty window gives an empty
// string.
std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), text.size())));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Pixels per 4 horizontal and 8 vertical dialog units.
POINT BaseUnits(HWND dialog) {
    // A rectangle of exactly one base unit each way: with base units of 6 by 13 pixels, 4 by 8
    // dialog units map to right 6 and bottom 13.
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    return {units.right, units.bottom};
}

// The face of the dialog's font as the system reports it (the template's
// face, also where a font replacement stands in for it).
std::string FontFaceInUse(HWND dialog) {
    HDC dc = GetDC(dialog);
    // A fresh device context holds the system's default font, so the dialog's font has to be
    // selected before asking for the face. The previous one goes back in before the release.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    return Utf8FromWide(face);
}

// MulDiv rounds to the nearest unit instead of cutting: 10 pixels at a base unit of 6 are 40 / 6,
// which gives 7.
int PixelsToUnits(int pixels, int baseUnit, int unitsPerBase) {
    return MulDiv(pixels, unitsPerBase, baseUnit);
}

// Travels through EnumChildWindows as its LPARAM: the dialog and base units go in, one entry per
// child window comes out.
struct ControlCollector {
    HWND dialog;
    POINT base;
    std::vector<ControlState> controls;
};

BOOL CALLBACK CollectControl(HWND control, LPARAM collectorAddress) {
    auto& collector = *reinterpret_cast<ControlCollector*>(collectorAddress);
    RECT place;
    GetWindowRect(control, &place);
    // GetWindowRect answers in screen coordinates; the rectangle is mapped as two points into the
    // dialog's client area.
    MapWindowPoints(nullptr, collector.dialog, reinterpret_cast<POINT*>(&place), 2);
    ControlState state;
    state.id = GetDlgCtrlID(control);
    state.className = Utf8FromWide(ClassName(control));
    // The PIN field keeps its place and size in the list, but its text stays empty.
    if (state.id != kPinFieldId) state.text = Utf8FromWide(WindowText(control));
    state.pixelX = place.left;
    state.pixelY = place.top;
    state.pixelWidth = place.right - place.left;
    state.pixelHeight = place.bottom - place.top;
    state.unitX = PixelsToUnits(state.pixelX, collector.base.x, 4);
    state.unitY = PixelsToUnits(state.pixelY, collector.base.y, 8);
    state.unitWidth = PixelsToUnits(state.pixelWidth, collector.base.x, 4);
    state.unitHeight = PixelsToUnits(state.pixelHeight, collector.base.y, 8);
    collector.controls.push_back(state);
    // FALSE would end the enumeration at this control.
    return TRUE;
}

// Index 0 is the top line, so the order matches the list on screen. An error count of -1 skips the
// loop and yields no lines.
std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1,
                          L'\0');
        line.resize(static_cast<std::size_t>(
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()))));
        lines.push_back(Utf8FromWide(line));
    }
    return lines;
}

}  // namespace

// The core stores only a reference to this object and inserts lines only once a button runs, so it
// can be given *this here. The state file path is read once, for the dialog's lifetime.
TestTKVWinDlg::TestTKVWinDlg(ProviderCalls& provider)
    : core_(provider, *this), stateFile_(StateFilePath()) {}

void TestTKVWinDlg::Run(HINSTANCE instance) {
    // Loaded before the dialog exists because OnInit sends it to the window. LR_SHARED leaves the
    // icon to the system, so it must not be destroyed here.
    icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(TESTTKVWIN_ICON), IMAGE_ICON,
                                          0, 0, LR_DEFAULTSIZE | LR_SHARED));
    DialogBoxParamW(instance, MAKEINTRESOURCEW(TESTTKVWIN_DIALOG), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK TestTKVWinDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before OnInit runs, since setting the focus there sends messages back through
        // this procedure, which then need the object.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<TestTKVWinDlg*>(lParam)->OnInit(dialog);
        return FALSE;  // the focus is set: on the PIN field
    }
    auto* self = reinterpret_cast<TestTKVWinDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, while the slot is still
    // zero; they get the default handling.
    if (self == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND:
            return self->OnCommand(LOWORD(wParam));
        case WM_CLOSE:
            EndDialog(dialog, kCancelId);
            return TRUE;
        case WM_QUERYDRAGICON:
            // One of the few messages whose answer a dialog procedure returns directly.
            return reinterpret_cast<INT_PTR>(self->icon_);
        default:
            return FALSE;
    }
}

void TestTKVWinDlg::OnInit(HWND dialog) {
    dialog_ = dialog;
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    // Buttons 3, 4 and 5 carry the default-button style as well; the
    // dialog's default command, what Enter triggers, is button 1.
    SendMessageW(dialog, DM_SETDEFID, kOpenCardId, 0);
    SetFocus(Control(dialog, kPinFieldId));
    WriteStateForTests();
}

bool TestTKVWinDlg::OnCommand(int id) {
    // Id 2 equals the system's IDCANCEL, so the Esc key arrives here as well.
    if (id == kCancelId) {
        EndDialog(dialog_, kCancelId);
        return true;
    }
    for (const ButtonHandler& handler : kButtonHandlers) {
        if (handler.id != id) continue;
        RunButton(handler.button);
        return true;
    }
    // Notifications from the PIN field and the result list end here, as their ids have no row in
    // the table.
    return false;
}

// The PIN passes through three forms: the UTF-16 text is wiped here once converted, PinTextInGbk
// wipes the UTF-8 text, and Press takes over the GBK text. The wipe counts bytes, so 8 characters
// of 2 bytes make 16.
void TestTKVWinDlg::RunButton(ConsoleCore::Button button) {
    std::wstring wide = WindowText(Control(dialog_, kPinFieldId));
    std::string utf8 = Utf8FromWide(wide);
    platform::SecureWipe(wide.data(), wide.size() * sizeof(wchar_t));
    core_.Press(button, PinTextInGbk(utf8));
}

void TestTKVWinDlg::InsertAtTop(const std::string& gbkLine) {
    const std::wstring line = WideFromGbk(gbkLine);
    SendMessageW(Control(dialog_, kResultListId), LB_INSERTSTRING, 0,
                 reinterpret_cast<LPARAM>(line.c_str()));
    // Comes after the insertion so that the file includes the new line. A successful signature
    // inserts a heading and four slices, so it rewrites the file five times.
    WriteStateForTests();
}

void TestTKVWinDlg::WriteStateForTests() const {
    if (!stateFile_.empty()) WriteState(stateFile_, CurrentState());
}

DialogState TestTKVWinDlg::CurrentState() const {
    DialogState state;
    state.fontFace = FontFaceInUse(dialog_);
    const POINT base = BaseUnits(dialog_);
    state.baseUnitX = base.x;
    state.baseUnitY = base.y;
    RECT client;
    GetClientRect(dialog_, &client);
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    state.clientWidth = client.right;
    state.clientHeight = client.bottom;
    POINT origin{0, 0};
    ClientToScreen(dialog_, &origin);
    state.hasScreenPlace = true;
    state.clientScreenX = origin.x;
    state.clientScreenY = origin.y;
    ControlCollector collector{dialog_, base, {}};
    EnumChildWindows(dialog_, CollectControl, reinterpret_cast<LPARAM>(&collector));
    state.controls = std::move(collector.controls);
    state.lines = ListLines(Control(dialog_, kResultListId));
    return state;
}

}  // namespace testconsole
