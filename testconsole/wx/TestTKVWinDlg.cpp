// SPDX-License-Identifier: Apache-2.0
#include "TestTKVWinDlg.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ConsoleIcon.h"
#include "platform/TextCodePage.h"
#include "testconsole/StateFile.h"

namespace testconsole {
namespace {

// Dialog units: the dialog's client area and each control's place.
constexpr int kDialogWidth = 504;
constexpr int kDialogHeight = 241;

struct ButtonTemplate {
    ControlId id;
    const char* text;
    int x, y, width, height;
};

// Creation follows this order, and wxWidgets takes the tab order from it.
constexpr ButtonTemplate kButtons[] = {
    {kOpenCardId, "打开卡", 307, 68, 50, 14},    {kCancelId, "取消", 427, 68, 50, 14},
    {kCloseCardId, "关闭卡", 371, 67, 50, 14},   {kSignId, "加签", 373, 91, 50, 14},
    {kVerifyPinId, "验证密码", 310, 91, 50, 14},
};

// The dialog's font face: the Windows face where the system has it, else an
// installed font with Chinese characters.
constexpr const char* kFaceChoices[] = {
    "宋体", "SimSun", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "AR PL UMing CN",
};

wxFont DialogFont() {
    // The first installed face wins, so the order of the choices is the order of preference.
    for (const char* face : kFaceChoices) {
        const wxString name = wxString::FromUTF8(face);
        if (wxFontEnumerator::IsValidFacename(name)) return wxFont(wxFontInfo(9).FaceName(name));
    }
    return wxFont(wxFontInfo(9));
}

// Text that does not convert is shown byte by byte, one character each, so that the line still
// appears in the list.
wxString FromGbk(const std::string& gbk) {
    std::string utf8;
    if (platform::GbkToUtf8(gbk, &utf8)) return wxString::FromUTF8(utf8);
    return wxString::From8BitData(gbk.data(), gbk.size());
}

}  // namespace

// The core receives this object as its result list before results_ exists, so no line may arrive
// until CreateControls has run.
TestTKVWinDlg::TestTKVWinDlg(ProviderCalls& provider)
    : core_(provider, *this), stateFile_(StateFilePath()) {
    // The font goes on before the window exists: dialog units follow it.
    const wxFont font = DialogFont();
    SetFont(font);
    fontFace_ = font.GetFaceName().utf8_string();
    Create(nullptr, wxID_ANY, "TestTKVWin", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetIcons(ConsoleIcons());
    CreateControls();
    SetClientSize(ConvertDialogToPixels(wxSize(kDialogWidth, kDialogHeight)));
    BindHandlers();
    Centre();
    // Gives a waiting test the layout and an empty list before any button is pressed.
    WriteStateForTests();
}

void TestTKVWinDlg::CreateControls() {
    const auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    const auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    // The dialog owns its child windows and deletes them; the plain pointers kept here are valid
    // as long as it lives.
    for (const ButtonTemplate& button : kButtons) {
        new wxButton(this, button.id, wxString::FromUTF8(button.text), at(button.x, button.y),
                     size(button.width, button.height));
    }
    // Enter in the PIN field triggers the dialog's default command: open card.
    // The PIN shows as bullets, never in clear.
    pinField_ = new wxTextCtrl(this, kPinFieldId, wxEmptyString, at(310, 37), size(169, 12),
                               wxTE_PROCESS_ENTER | wxTE_PASSWORD);
    results_ = new wxListBox(this, kResultListId, at(13, 7), size(249, 216), 0, nullptr,
                             wxLB_SINGLE | wxLB_NEEDED_SB);
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("密码"), at(282, 37), size(20, 15));
    // The Windows template marks buttons 3, 4 and 5 as default buttons too;
    // the dialog has one default command, and it is button 1.
    static_cast<wxButton*>(FindWindow(kOpenCardId))->SetDefault();
    // Esc is turned into a click on this button and so ends in the same EndModal handler.
    SetEscapeId(kCancelId);
    pinField_->SetFocus();
}

void TestTKVWinDlg::BindHandlers() {
    const auto bindButton = [this](int id, ConsoleCore::Button button) {
        // The member pointer is captured by value because the handler outlives this function.
        Bind(
            wxEVT_BUTTON, [this, button](wxCommandEvent&) { RunButton(button); }, id);
    };
    bindButton(kOpenCardId, &ConsoleCore::OpenCard);
    bindButton(kCloseCardId, &ConsoleCore::CloseCard);
    bindButton(kVerifyPinId, &ConsoleCore::VerifyPin);
    bindButton(kSignId, &ConsoleCore::Sign);
    // This event depends on wxTE_PROCESS_ENTER, set when the field was created.
    pinField_->Bind(wxEVT_TEXT_ENTER,
                    [this](wxCommandEvent&) { RunButton(&ConsoleCore::OpenCard); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCancelId); }, kCancelId);
}

void TestTKVWinDlg::RunButton(ConsoleCore::Button button) {
    // The field is read at each press and not emptied, so a following button works with the same
    // PIN.
    std::string utf8 = pinField_->GetValue().utf8_string();
    core_.Press(button, PinTextInGbk(utf8));
}

void TestTKVWinDlg::InsertAtTop(const std::string& gbkLine) {
    results_->Insert(FromGbk(gbkLine), 0);
    WriteStateForTests();
}

void TestTKVWinDlg::WriteStateForTests() const {
    if (stateFile_.empty()) return;
    DialogState state;
    state.fontFace = fontFace_;
    // 4 by 8 dialog units are exactly one base unit: with a base of 7 by 15 pixels this gives 4 *
    // 7 / 4 = 7 and 8 * 15 / 8 = 15.
    const wxPoint base = ConvertDialogToPixels(wxPoint(4, 8));
    state.baseUnitX = base.x;
    state.baseUnitY = base.y;
    GetClientSize(&state.clientWidth, &state.clientHeight);
    for (unsigned i = 0; i < results_->GetCount(); ++i) {
        state.lines.push_back(results_->GetString(i).utf8_string());
    }
    WriteState(stateFile_, state);
}

}  // namespace testconsole
