// Resource identifiers of the main window, the countdown dialog and the program (100-1999).
// Other forms keep theirs in ranges of their own: editor 2000-3999, recurrence page 4000-4999,
// password 5000-5499, about box 5500-5999, printing 6000-6999.
#pragma once

#define IDI_VESPERON 1

// Countdown dialog
#define IDD_FrmCountdown 100
#define IDC_Label1 101
#define IDC_Image1 102
#define IDC_MemoHistory 103
#define IDC_BitBtnAbort 104

// Quick-timer dialog
#define IDD_FrmQuickTimer 150
#define IDC_QuickBehavior 151
#define IDC_QuickInMinutes 152
#define IDC_QuickMinutes 153
#define IDC_QuickMinutesUpDown 154
#define IDC_QuickAtTime 155
#define IDC_QuickTime 156
#define IDC_QuickCountdown 157
#define IDC_QuickCountdownUpDown 158
#define IDC_QuickEnableAbort 159
#define IDC_QuickSummary 160
#define IDC_QuickLabelAction 161
#define IDC_QuickLabelMinutes 162
#define IDC_QuickLabelCountdown 163
#define IDC_QuickLabelSeconds 164

// Countdown dialog: Postpone
#define IDC_BitBtnPostpone 105
#define IDC_ComboPostpone 106

// Main window: controls
#define IDC_ToolBar1 200
#define IDC_StringGridMain 201
#define IDC_StatusBar1 202

// Main window: actions (their command ids)
#define IDA_ActionNewAction 300
#define IDA_ActionEditAction 301
#define IDA_ActionDelAction 302
#define IDA_ActionCopyToClipboard 303
#define IDA_ActionPrintSettings 304
#define IDA_ActionPrintPreview 305
#define IDA_ActionPrint 306
#define IDA_ActionViewLog 307
#define IDA_ActionHide 308
#define IDA_ActionShow 309
#define IDA_ActionExit 310
#define IDA_ActionHomePage 311
#define IDA_ActionMailToAuthor 312
#define IDA_ActionAbout 313
#define IDA_ActionLogOffSafely 321
#define IDA_ActionPowerOffSafely 322
#define IDA_ActionRebootSafely 323
#define IDA_ActionShutdownSafely 324
#define IDA_ActionLogOffByForce 325
#define IDA_ActionPowerOffByForce 326
#define IDA_ActionRebootByForce 327
#define IDA_ActionShutdownByForce 328
#define IDA_ActionHibernate 329
#define IDA_ActionSuspend 330
#define IDA_ActionQuickTimer 340
#define IDA_ActionCancelQuickTimer 341
