/*
 * Gives the event editor's dialog templates and controls their numbers. The editor's Win32 code
 * uses them to create the four pages, to look each control up on the page that holds it and to
 * route button clicks to its actions. The main dialog holds the tab control, the enable toggle, OK
 * and Cancel. Each page's controls take their own block of hundreds, from 2100 for the first page
 * to 2400 for the last, and each condition group on the Conditions page opens a new block of tens.
 */
#pragma once
// Resource identifiers of the event editor (2000-3999). Each control's identifier carries its
// component's name.

// The dialog and its four pages.
#define IDD_FrmVesperonEntryPC 2000
// The editor indexes these four templates by its page enumeration, so tab 0 is this page and tab 3
// is General.
#define IDD_TabSheetBehavior 2001
#define IDD_TabSheetConditions 2002
#define IDD_TabSheet2 2003
#define IDD_TabSheetGeneral 2004

// The dialog below the pages. OK and Cancel take the dialog's standard identifiers, so that
// Enter and Escape reach them.
#define IDC_PageControl1 2010
#define IDC_btnEnableThisEvent 2011
#define IDC_CheckBoxEnableThisEvent 2012
// 1 and 2 are also the command ids under which the editor registers its OK and Cancel actions.
#define IDC_BitBtnOK 1     /* IDOK */
#define IDC_BitBtnCancel 2 /* IDCANCEL */

// "Control PC"
#define IDC_lblTitle 2100
#define IDC_EditTitle 2101
#define IDC_lblMakeComputer 2102
#define IDC_ComboBoxBehavior 2103
#define IDC_lblAt 2104
#define IDC_DateTimePickerStartTime 2105
#define IDC_btnGetNow 2106
// This control's rectangle, mapped into page coordinates, is where the recurrence page is created.
#define IDC_RecurrenceArea 2107
#define IDC_GroupBoxNextRuns 2108
// Receives the list of upcoming run times, rewritten when the settings or the current minute
// change.
#define IDC_lblNextRuns 2109

// "Conditions"
#define IDC_ImageConditions 2200
#define IDC_lblConditions 2201
#define IDC_lblEffective1 2202
#define IDC_SpinEditCondEffectiveDuration 2203
#define IDC_UpDownCondEffectiveDuration 2204
#define IDC_lblEffective2 2205
// The editor enables and disables each group's frame, labels, boxes and readout together.
#define IDC_GroupBoxCondCPUIdle 2210
#define IDC_CheckBoxEnableCheckCPUIdle 2211
#define IDC_lblCPUIdleBelow 2212
#define IDC_SpinEditCPUIdleLevel 2213
#define IDC_UpDownCPUIdleLevel 2214
#define IDC_lblCPUIdleDuring 2215
#define IDC_SpinEditCPUIdleDuration 2216
#define IDC_UpDownCPUIdleDuration 2217
#define IDC_ComboBoxCPUIdleUnit 2218
#define IDC_lblCPUIdleCurrent 2219
// Label1CPUUsage and Label2CPUUsage show the same bold CPU readout, rewritten on each timer tick.
#define IDC_Label1CPUUsage 2220
#define IDC_GroupBoxCondCPUBusy 2230
#define IDC_CheckBoxEnableCheckCPUBusy 2231
#define IDC_lblCPUBusyAbove 2232
#define IDC_SpinEditCPUBusyLevel 2233
#define IDC_UpDownCPUBusyLevel 2234
#define IDC_lblCPUBusyDuring 2235
#define IDC_SpinEditCPUBusyDuration 2236
#define IDC_UpDownCPUBusyDuration 2237
#define IDC_ComboBoxCPUBusyUnit 2238
#define IDC_lblCPUBusyCurrent 2239
#define IDC_Label2CPUUsage 2240
#define IDC_GroupBoxCondUserIdle 2250
#define IDC_CheckBoxEnableCheckUserIdle 2251
#define IDC_lblUserIdleFor 2252
#define IDC_SpinEditUserIdleDuration 2253
#define IDC_UpDownUserIdleDuration 2254
#define IDC_lblUserIdleMinutes 2255
#define IDC_lblUserIdleInput 2256
#define IDC_lblUserIdleCurrent 2257
#define IDC_LabelUserIdle 2258
#define IDC_GroupBoxCondNetIdle 2260
#define IDC_CheckBoxEnableCheckNetIdle 2261
#define IDC_lblNetIdleBelow 2262
#define IDC_SpinEditNetIdleLevel 2263
#define IDC_UpDownNetIdleLevel 2264
#define IDC_lblNetIdleUnit 2265
#define IDC_lblNetIdleFor 2266
#define IDC_SpinEditNetIdleDuration 2267
#define IDC_UpDownNetIdleDuration 2268
#define IDC_lblNetIdleMinutes 2269
#define IDC_lblNetIdleCurrent 2270
#define IDC_LabelNetRate 2271
#define IDC_GroupBoxCondProcess 2280
#define IDC_CheckBoxEnableCheckProcess 2281
#define IDC_EditProcessName 2282
#define IDC_lblProcessNames 2283
#define IDC_lblProcessCurrent 2284
#define IDC_LabelProcessRunning 2285

// "Before that, Do Something"
#define IDC_ImageToDo 2300
#define IDC_lblToDo 2301
#define IDC_btnNewToDo 2302
#define IDC_btnDelAction 2303
#define IDC_btnUp 2304
#define IDC_btnDown 2305
#define IDC_btnTestToDo 2306
#define IDC_ListBoxToDo 2307

// "General"
#define IDC_lblCountDown1 2400
#define IDC_SpinEditCountDownTime 2401
#define IDC_UpDownCountDownTime 2402
#define IDC_lblCountDown2 2403
#define IDC_CheckBoxEnableAbort 2404
#define IDC_GroupBoxEnableSoundAlarm 2410
#define IDC_CheckBoxEnableSoundAlarm 2411
#define IDC_lblSoundFile 2412
#define IDC_EditSoundFile 2413
#define IDC_btnOpen 2414
#define IDC_btnTestToPlay 2415
#define IDC_GroupBoxEnablePasswordProtection 2420
#define IDC_CheckBoxEnablePasswordProtection 2421
#define IDC_lblPassword1 2422
#define IDC_EditPassword1 2423
#define IDC_lblPassword2 2424
#define IDC_EditPassword2 2425

// Commands without a control of their own.
#define IDC_ActionGetToday 2500
