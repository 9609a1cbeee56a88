#pragma once
// The password prompt: a modal dialog that accepts only the event's password.

#include <windows.h>

#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TFrmPassword : public forms::TDialog {
  public:
    TFrmPassword();

    std::string ExpectedPassword;   // the event's password in plain text; set before showing
    bool PasswordAccepted = false;  // true once the password was typed and OK pressed

    INT_PTR ShowModal(HWND Owner) { return forms::TDialog::ShowModal(Owner); }

    forms::TEdit EditPassword;
    forms::TButton BitBtnOK, BitBtnCancel;

    void FormCreate();
    void BitBtnOKClick();
    void BitBtnCancelClick();
};
