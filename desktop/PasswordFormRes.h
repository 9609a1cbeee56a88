#pragma once
// Resource identifiers of the password prompt (5000-5499), each carrying the prompt's name and
// its component's name.

#define IDD_FrmPassword 5000
#define IDC_FrmPassword_Image1 5001
#define IDC_FrmPassword_lblPassword 5002
#define IDC_FrmPassword_EditPassword 5003
#define IDC_FrmPassword_BitBtnOK 1        /* IDOK: Enter presses it */
#define IDC_FrmPassword_BitBtnCancel 5004 /* not IDCANCEL: Escape does nothing */
