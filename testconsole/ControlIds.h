// SPDX-License-Identifier: Apache-2.0
// The console dialog's template number, icon and control ids, the same in the
// Windows resource script and in the dialogs' code. Plain macros: the
// resource compiler reads this file too.
#pragma once

#define TESTTKVWIN_DIALOG 102
#define TESTTKVWIN_ICON 128

#define TESTTKVWIN_OPEN_CARD 1
#define TESTTKVWIN_CANCEL 2
#define TESTTKVWIN_CLOSE_CARD 3
#define TESTTKVWIN_SIGN 4
#define TESTTKVWIN_VERIFY_PIN 5
#define TESTTKVWIN_PIN_FIELD 1001
#define TESTTKVWIN_RESULT_LIST 1002

#ifndef RC_INVOKED
namespace testconsole {

enum ControlId {
    kOpenCardId = TESTTKVWIN_OPEN_CARD,
    kCancelId = TESTTKVWIN_CANCEL,
    kCloseCardId = TESTTKVWIN_CLOSE_CARD,
    kSignId = TESTTKVWIN_SIGN,
    kVerifyPinId = TESTTKVWIN_VERIFY_PIN,
    kPinFieldId = TESTTKVWIN_PIN_FIELD,
    kResultListId = TESTTKVWIN_RESULT_LIST,
};

}  // namespace testconsole
#endif
