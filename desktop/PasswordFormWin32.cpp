// The password prompt's window.
#include "desktop/PasswordFormWin32.h"

#include "common/CommUnit.h"
#include "desktop/PasswordForm.h"
#include "desktop/PasswordFormRes.h"

TFrmPassword::TFrmPassword() : forms::TDialog(IDD_FrmPassword) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) -> LRESULT {
        FormCreate();
        return TRUE;  // the focus goes to the first control, the password
    });
    OnCommand(IDC_FrmPassword_BitBtnOK, [this](int code) {
        if (code == BN_CLICKED) BitBtnOKClick();
    });
    OnCommand(IDC_FrmPassword_BitBtnCancel, [this](int code) {
        if (code == BN_CLICKED) BitBtnCancelClick();
    });
    // Escape is not bound to Cancel: it does nothing here.
    OnCommand(IDCANCEL, [](int) {});
    // The close box closes the prompt as Cancel does.
    OnMessage(WM_CLOSE, [this](forms::TMessage&) -> LRESULT {
        BitBtnCancelClick();
        return 0;
    });
}

void TFrmPassword::FormCreate() {
    PasswordAccepted = false;
    EditPassword.Attach(Handle(), IDC_FrmPassword_EditPassword);
    BitBtnOK.Attach(Handle(), IDC_FrmPassword_BitBtnOK);
    BitBtnCancel.Attach(Handle(), IDC_FrmPassword_BitBtnCancel);
    ::SendMessageA(EditPassword.Handle(), EM_SETPASSWORDCHAR, '*', 0);
    ::SendMessageA(Item(IDC_FrmPassword_Image1), STM_SETICON,
                   reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_QUESTION)), 0);
}

void TFrmPassword::BitBtnOKClick() {
    if (::PasswordAccepted(EditPassword.Text(), ExpectedPassword)) {
        PasswordAccepted = true;
        EndModal(IDOK);
        return;
    }
    ShowMsgBox(64, kPasswordNotCorrectMessage);
    EditPassword.SetFocus();
}

void TFrmPassword::BitBtnCancelClick() {
    EndModal(IDCANCEL);
}
