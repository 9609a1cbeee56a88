// The event editor's window: binds TVesperonEntryValues and the editor's rules to the controls
// of its four pages.
#include "desktop/VesperonEntryFormWin32.h"

#include <commctrl.h>
#include <commdlg.h>

#include "common/CommUnit.h"
#include "common/ShellUnit.h"
#include "common/SystemInfo/CpuUsage.h"
#include "desktop/VesperonEntryFormOpen.h"
#include "desktop/VesperonEntryFormRes.h"
#include "platform/Os.h"
#include "platform/forms/Theme.h"

namespace {

// One index picks the tab, its caption, its icon and its page. ShowPage casts the tab control's
// selection straight to TPage and indexes m_pages with it, so this order must follow TPage.
const int kPageTemplates[4] = {IDD_TabSheetBehavior, IDD_TabSheetConditions, IDD_TabSheet2,
                               IDD_TabSheetGeneral};
const char* const kPageCaptions[4] = {"Control PC", "Conditions", "Before that, Do Something",
                                      "General"};

// A behavior's position here is the number stored in iBehavior through ItemIndex, so reordering
// the list changes what saved events mean. For example, "Reboot By Force" is 7.
const char* const kBehaviorItems[kBehaviorCount] = {
    "Do Nothing",         "Log Off Safely",  "Power Off Safely",
    "Reboot Safely",      "Shutdown Safely", "Log Off By Force",
    "Power Off By Force", "Reboot By Force", "Shutdown By Force",
    "Hibernate",          "Suspend"};
// The power actions 1 to 8 are padded with blanks to this width in the list.
const std::size_t kBehaviorItemWidth = 18;
// Indices 1 to 8 are padded to kBehaviorItemWidth. "Log Off Safely" (14 characters) gets 4
// trailing blanks, while "Power Off By Force" is already 18 and is left as it is. "Do Nothing",
// "Hibernate" and "Suspend" are never padded.
const int kFirstPadded = 1, kLastPadded = 8;
// The selected index is stored as iCondCPUIdleUnit or iCondCPUBusyUnit: 0 seconds, 1 minutes, 2
// hours. Both unit lists are filled from this one array.
const char* const kUnitItems[kCpuUnitCount] = {"second(s)", "minute(s)", "hour(s)"};
// Twelve rows let all eleven behaviors show without scrolling when the list opens.
const int kListVisibleItems = 12;

// This text is set on the Conditions page's label through WithLineBreaks, which turns each lone \r
// into a line break.
const char kConditionsText[] =
    "Specify the conditions that, along with the triggers, determine whether the task should "
    "run. The task will not run if any conditions specified here is not true.\rAfter the "
    "scheduled time, the conditions and triggers will be checked every second.";
const char kToDoText[] =
    "Add some actions to do before start a shutdown task.\rFor example, you can start an "
    "application, or execute a MS-DOS batch command to make some cleanup.";

// This hint belongs to the behavior list. The constructor switches all tool tips off while that
// list is dropped down and back on when it closes.
const char kBehaviorHint[] =
    "Making computer do something safely may fail to do the activity, \rdued to some application "
    "do not allow to close, \rwhile making computer do something by force will force computer to "
    "do the activity, \rwhich may lose data not saved. ";
const char kEditTitleHint[] = "Enter some summary information about this action";
const char kStartTimeHint[] =
    "Schedule when to start this task. \rIf you have specified the conditions, the task will run "
    "only when the conditions are satisfied.";
const char kEffectiveDurationHint[] =
    "Specify how long to check the conditions and triggers. \rAfter the duration, the task will "
    "stop to work.";
const char kCPUIdleHint[] =
    "Performs the shut down when the CPU usage is equal or below than the selected percentage "
    "during the \rindicated amount of time. This option is intended for shutting down the "
    "computer after finishing a CPU-\rintensive task like database backup or video convertion.";
const char kCPUBusyHint[] =
    "Performs the shut down when the CPU usage is equal or above than the selected percentage "
    "during the \rindicated amount of time. This option is intended for shutting down the "
    "computer when finding the computer \ris attacked or is busy with some abnormal tasks.";
const char kUserIdleHint[] =
    "Performs the shut down when nobody has used the keyboard or the mouse for the indicated \r"
    "number of minutes. This option is intended for shutting down the computer once its user "
    "has left it.";
const char kNetIdleHint[] =
    "Performs the shut down when the traffic received and sent over the network (the computer's "
    "own \rloopback excluded) stays below the selected KB/s for the indicated number of minutes. "
    "\rThis option is intended for shutting down the computer after a download or an upload.";
const char kProcessHint[] =
    "Performs the shut down when none of the named programs runs any more. \rName the program "
    "files without folder, for example export.exe; separate several names with ;.";
const char kEnableAbortHint[] =
    "Check this option to enable 'Abort' button in countdown dialog, \ror you can not stop the "
    "shutdown activation.";
const char kSoundAlarmHint[] = "Check this option to enable sound alarm.";
const char kSoundFileHint[] =
    "Enter the path of a sound file, which will be played before the action works.";
const char kPasswordProtectionHint[] = "Check this option to enable password protection.";
const char kPassword1Hint[] = "Enter a password here";
const char kPassword2Hint[] = "Enter a password to confirm";

// These are "Name|pattern" pairs. ShowOpenDialog turns each | into a NUL, and the first pair, the
// program files, is the one selected when the dialog opens.
const char kToDoFilter[] =
    "Exe Files(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|Music "
    "Files(*.mp3;*.wma;*.mdi;*.midi;*.wav)|*.mp3;*.wma;*.mdi;*.midi;*.wav|Excel "
    "Files(*.xl*;*.xlsx;*.xlsm;*.xlsb;*.xlam;*.xltx;*.xltm;*.xls;*.xla;*.xlm;*.xlw)|*.xl*;*.xlsx;"
    "*.xlsm;*.xlsb;*.xlam;*.xltx;*.xltm;*.xls;*.xla;*.xlm;*.xlw|Word "
    "Documents(*.docx;*.docm;*.doc;*.rtf)|*.docx;*.docm;*.doc;*.rtf|Presentations and "
    "Shows(*.pptx;*.ppt;*.pptm;*.ppsx;*.pps;*.ppsm)|*.pptx;*.ppt;*.pptm;*.ppsx;*.pps;*.ppsm|Web "
    "Pages(*.htm;*.html;*.mht;*.mhtml;*.xml)|*.htm;*.html;*.mht;*.mhtml;*.xml|All "
    "Files(*.*)|*.*";
const char kSoundFilter[] = "Sound Files(*.wav)|*.wav";

// LoadEvent shows this when LoadEventValues reports that the stored password could not be read.
const char kPasswordUnreadableMessage[] =
    "The password stored for this event can't be read, so both password boxes are left "
    "empty.\rType the password again before you press OK.";

// One colour serves both the background set in PageColor and the m_yellow brush returned with it,
// so the idle-level box is painted evenly.
const COLORREF kYellow = RGB(255, 255, 0);

// Texts of this unit keep a lone carriage return as their line break; controls and tool tips
// break lines at CR LF.
std::string WithLineBreaks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // A break is added only after a \r that is not already followed by \n. "a\rb" becomes
        // "a\r\nb", "a\r\nb" is left unchanged, and a final "\r" becomes "\r\n".
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
    }
    return out;
}

// The shell's open-file dialog with a filter of "Name|pattern|..." pairs; "" when cancelled.
std::string ShowOpenDialog(HWND owner, const std::string& filter) {
    // GetOpenFileNameA wants NUL-separated strings ending in two NULs. "Sound Files(*.wav)|*.wav"
    // becomes "Sound Files(*.wav)\0*.wav\0\0", with the string's own terminator after that.
    std::string filterz = filter;
    for (char& c : filterz)
        if (c == '|') c = '\0';
    filterz.append(2, '\0');
    // An empty buffer opens the dialog with no file name filled in. nMaxFile is in characters,
    // which for char equals sizeof file.
    char file[MAX_PATH * 4] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterz.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // OFN_NOCHANGEDIR restores the process's current directory after the user browses.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    // A cancel and a dialog failure both give "". Callers treat "" as "nothing chosen".
    return ::GetOpenFileNameA(&ofn) ? std::string(file) : std::string();
}

// "#32770" is the system class name of dialog boxes, and the 16-byte buffer holds it.
// SetEventEnabled uses this test to tell the page dialogs apart from ordinary controls.
bool IsDialogWindow(HWND hwnd) {
    char name[16] = "";
    ::GetClassNameA(hwnd, name, sizeof name);
    return std::string(name) == "#32770";
}

}  // namespace

// Only C++ objects are built here; no window exists yet. The pages are created in FormCreate, and
// every handler registered below runs later, once the dialog is live.
TFrmVesperonEntryPC::TFrmVesperonEntryPC() : forms::TDialog(IDD_FrmVesperonEntryPC) {
    for (int i = 0; i < 4; ++i) m_pages[i] = std::make_unique<forms::TDialog>(kPageTemplates[i]);
    // Handle() is read when the lambda runs, not when it is made, so the open dialog is owned by
    // the live editor window.
    OpenDialogAppPath = [this](const std::string& filter) {
        return ShowOpenDialog(Handle(), filter);
    };

    using forms::TAction;
    // Registers an action under its command id and binds it to a member function. Button clicks
    // reach it through route below, and CreateHints later finds the button by the same id to give
    // it the action's hint.
    auto add = [this](int id, const char* name, const char* caption, const char* hint,
                      void (TFrmVesperonEntryPC::*handler)()) {
        ActionList1.Add(id, name, caption, hint).OnExecute = [this, handler](TAction&) {
            (this->*handler)();
        };
    };
    // The standard ids let Enter and Escape run OK and Cancel.
    add(IDOK, "ActionOK", "&OK", "Save the settings, and exit.",
        &TFrmVesperonEntryPC::ActionOKExecute);
    add(IDCANCEL, "ActionCancel", "&Cancel", "Abandon the settings, and exit.",
        &TFrmVesperonEntryPC::ActionCancelExecute);
    // Queried only when ConfirmWarnings runs. If this function is empty, ConfirmWarnings falls
    // back to a default-constructed TPowerAbilities.
    PowerAbilities = [] {
        TPowerAbilities power;
        os::Current().QueryPowerCapabilities(power.bCanHibernate, power.bCanSleep);
        return power;
    };
    add(IDC_btnGetNow, "ActionGetNow", "&Now", "", &TFrmVesperonEntryPC::ActionGetNowExecute);
    add(IDC_btnNewToDo, "ActionNewToDo", "&New", "New an action",
        &TFrmVesperonEntryPC::ActionNewToDoExecute);
    add(IDC_btnDelAction, "ActionDelAction", "&Del", "Delete the selected action",
        &TFrmVesperonEntryPC::ActionDelActionExecute);
    add(IDC_btnUp, "ActionUp", "Up", "Move the select action up",
        &TFrmVesperonEntryPC::ActionUpExecute);
    add(IDC_btnDown, "ActionDown", "Down", "Move the selected action down",
        &TFrmVesperonEntryPC::ActionDownExecute);
    add(IDC_btnTestToDo, "ActionTestToDo", "Test", "Test to do the selected action.",
        &TFrmVesperonEntryPC::ActionTestToDoExecute);
    add(IDC_btnOpen, "ActionOpen", "Open...", "Open a sound file",
        &TFrmVesperonEntryPC::ActionOpenExecute);
    add(IDC_btnTestToPlay, "ActionTestToPlay", "Test", "Test to play the sound file",
        &TFrmVesperonEntryPC::ActionTestToPlayExecute);
    // Starts with the "enabled" caption because FormCreate calls SetEventEnabled(true) before any
    // event is loaded.
    add(IDC_btnEnableThisEvent, "ActionEnableThisEvent", EnableToggleCaption(true),
        "Check this option to enable this event.",
        &TFrmVesperonEntryPC::ActionEnableThisEventExecute);
    ActionList1.OnUpdate = [this] { ActionList1Update(); };

    // Buttons of the dialog and of its pages run their actions.
    auto route = [this](int id, int code) {
        // Only clicks are routed. The result is true when ActionList1 ran an action for the id,
        // and any other notification falls through unhandled. The pages share this router, so
        // buttons on any page reach the form's one action list.
        return code == BN_CLICKED && ActionList1.ExecuteCommand(id);
    };
    OnUnhandledCommand = route;
    for (auto& page : m_pages) page->OnUnhandledCommand = route;

    // FormShow needs the controls that FormCreate attaches, and it needs SectionName and EditMode,
    // which OpenVesperonEntryForm sets before ShowModal, so the two must run in this order.
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) -> LRESULT {
        FormCreate();
        FormShow();
        return FALSE;  // the focus is set by FormShow
    });
    // The tab index is cast directly to TPage; see kPageTemplates.
    OnNotify(IDC_PageControl1, TCN_SELCHANGE, [this](NMHDR&) -> LRESULT {
        ShowPage(static_cast<TPage>(::SendMessageA(PageControl1, TCM_GETCURSEL, 0, 0)));
        return 0;
    });
    // Enabled states are not tied to individual control notifications. They are recomputed from
    // the controls on each idle pass through ActionList1.
    OnIdle = [this] { ActionList1.Update(); };
    // The power-action list's long hint would hide its open list.
    m_pages[TabSheetBehavior]->OnCommand(IDC_ComboBoxBehavior, [this](int code) {
        // TTM_ACTIVATE with FALSE on drop-down and TRUE on close-up switches every tool tip off
        // only while the behavior list is open.
        if (m_hints && (code == CBN_DROPDOWN || code == CBN_CLOSEUP))
            ::SendMessageA(m_hints, TTM_ACTIVATE, code == CBN_CLOSEUP, 0);
    });
    // Timer1 refreshes the CPU, input, network and process readouts. FormCreate enables it.
    Timer1.OnTimer = [this] { Timer1Timer(); };

    // Spin edits clamp what was typed when they lose the focus; the idle level colours its box.
    forms::TDialog& conditions = *m_pages[TabSheetConditions];
    // The handler keeps a reference to a member spin edit, which lives as long as the form and its
    // pages.
    auto clampOnLeave = [](forms::TDialog& page, int id, forms::TSpinEdit& spin) {
        page.OnCommand(id, [&spin](int code) {
            if (code == EN_KILLFOCUS) spin.Clamp();
        });
    };
    clampOnLeave(conditions, IDC_SpinEditCondEffectiveDuration, SpinEditCondEffectiveDuration);
    clampOnLeave(conditions, IDC_SpinEditCPUIdleDuration, SpinEditCPUIdleDuration);
    clampOnLeave(conditions, IDC_SpinEditCPUBusyDuration, SpinEditCPUBusyDuration);
    clampOnLeave(*m_pages[TabSheetGeneral], IDC_SpinEditCountDownTime, SpinEditCountDownTime);
    // Text typed into either level box is clamped on leaving. A change in either box repaints the
    // idle-level box, the only one PageColor colours.
    for (auto level : {std::make_pair(IDC_SpinEditCPUIdleLevel, &SpinEditCPUIdleLevel),
                       std::make_pair(IDC_SpinEditCPUBusyLevel, &SpinEditCPUBusyLevel)}) {
        forms::TSpinEdit* spin = level.second;
        conditions.OnCommand(level.first, [this, spin](int code) {
            if (code == EN_KILLFOCUS) spin->Clamp();
            if (code == EN_CHANGE) SpinEditLevelChange();
        });
    }
    // Read-only and disabled edits ask for their colours with WM_CTLCOLORSTATIC rather than
    // WM_CTLCOLOREDIT, so both messages are routed to PageColor.
    for (UINT msg : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC})
        conditions.OnMessage(msg,
                             [this](forms::TMessage& m) { return PageColor(m.wParam, m.lParam); });
}

// Destroy runs first, so the tab control and the labels stop using the image list and the bold
// font before those objects are freed.
TFrmVesperonEntryPC::~TFrmVesperonEntryPC() {
    Destroy();
    if (m_boldFont) ::DeleteObject(m_boldFont);
    if (m_yellow) ::DeleteObject(m_yellow);
    if (m_tabImages) ::ImageList_Destroy(m_tabImages);
}

// Reads each page's handle, so this must run after FormCreate has created the pages. The HWND
// groups filled here are enabled and disabled as units by SetOptionGroup, which skips null entries
// that GetDlgItem returns for missing labels.
void TFrmVesperonEntryPC::AttachControls() {
    HWND dlg = Handle();
    PageControl1 = Item(IDC_PageControl1);
    btnEnableThisEvent.Attach(dlg, IDC_btnEnableThisEvent);
    BitBtnOK.Attach(dlg, IDC_BitBtnOK);
    BitBtnCancel.Attach(dlg, IDC_BitBtnCancel);
    CheckBoxEnableThisEvent.Attach(dlg, IDC_CheckBoxEnableThisEvent);

    HWND p = m_pages[TabSheetBehavior]->Handle();
    EditTitle.Attach(p, IDC_EditTitle);
    ComboBoxBehavior.Attach(p, IDC_ComboBoxBehavior);
    DateTimePickerStartTime.Attach(p, IDC_DateTimePickerStartTime);
    m_nextRuns = ::GetDlgItem(p, IDC_lblNextRuns);

    p = m_pages[TabSheetConditions]->Handle();
    SpinEditCondEffectiveDuration.Attach(p, IDC_SpinEditCondEffectiveDuration,
                                         IDC_UpDownCondEffectiveDuration);
    GroupBoxCondCPUIdle.Attach(p, IDC_GroupBoxCondCPUIdle);
    CheckBoxEnableCheckCPUIdle.Attach(p, IDC_CheckBoxEnableCheckCPUIdle);
    SpinEditCPUIdleLevel.Attach(p, IDC_SpinEditCPUIdleLevel, IDC_UpDownCPUIdleLevel);
    SpinEditCPUIdleDuration.Attach(p, IDC_SpinEditCPUIdleDuration, IDC_UpDownCPUIdleDuration);
    ComboBoxCPUIdleUnit.Attach(p, IDC_ComboBoxCPUIdleUnit);
    Label1CPUUsage.Attach(p, IDC_Label1CPUUsage);
    GroupBoxCondCPUBusy.Attach(p, IDC_GroupBoxCondCPUBusy);
    CheckBoxEnableCheckCPUBusy.Attach(p, IDC_CheckBoxEnableCheckCPUBusy);
    SpinEditCPUBusyLevel.Attach(p, IDC_SpinEditCPUBusyLevel, IDC_UpDownCPUBusyLevel);
    SpinEditCPUBusyDuration.Attach(p, IDC_SpinEditCPUBusyDuration, IDC_UpDownCPUBusyDuration);
    ComboBoxCPUBusyUnit.Attach(p, IDC_ComboBoxCPUBusyUnit);
    Label2CPUUsage.Attach(p, IDC_Label2CPUUsage);
    // Switching the CPU-idle check hides or shows this whole block at once: the frame, every
    // label, both spin edits with their up-down buttons, the unit list and the readout.
    m_idleGroup = {GroupBoxCondCPUIdle.Handle(),           ::GetDlgItem(p, IDC_lblCPUIdleBelow),
                   SpinEditCPUIdleLevel.Handle(),          SpinEditCPUIdleLevel.UpDown(),
                   ::GetDlgItem(p, IDC_lblCPUIdleDuring),  SpinEditCPUIdleDuration.Handle(),
                   SpinEditCPUIdleDuration.UpDown(),       ComboBoxCPUIdleUnit.Handle(),
                   ::GetDlgItem(p, IDC_lblCPUIdleCurrent), Label1CPUUsage.Handle()};
    m_busyGroup = {GroupBoxCondCPUBusy.Handle(),           ::GetDlgItem(p, IDC_lblCPUBusyAbove),
                   SpinEditCPUBusyLevel.Handle(),          SpinEditCPUBusyLevel.UpDown(),
                   ::GetDlgItem(p, IDC_lblCPUBusyDuring),  SpinEditCPUBusyDuration.Handle(),
                   SpinEditCPUBusyDuration.UpDown(),       ComboBoxCPUBusyUnit.Handle(),
                   ::GetDlgItem(p, IDC_lblCPUBusyCurrent), Label2CPUUsage.Handle()};
    CheckBoxEnableCheckUserIdle.Attach(p, IDC_CheckBoxEnableCheckUserIdle);
    GroupBoxCondUserIdle.Attach(p, IDC_GroupBoxCondUserIdle);
    SpinEditUserIdleDuration.Attach(p, IDC_SpinEditUserIdleDuration, IDC_UpDownUserIdleDuration);
    LabelUserIdle.Attach(p, IDC_LabelUserIdle);
    CheckBoxEnableCheckNetIdle.Attach(p, IDC_CheckBoxEnableCheckNetIdle);
    GroupBoxCondNetIdle.Attach(p, IDC_GroupBoxCondNetIdle);
    SpinEditNetIdleLevel.Attach(p, IDC_SpinEditNetIdleLevel, IDC_UpDownNetIdleLevel);
    SpinEditNetIdleDuration.Attach(p, IDC_SpinEditNetIdleDuration, IDC_UpDownNetIdleDuration);
    LabelNetRate.Attach(p, IDC_LabelNetRate);
    CheckBoxEnableCheckProcess.Attach(p, IDC_CheckBoxEnableCheckProcess);
    GroupBoxCondProcess.Attach(p, IDC_GroupBoxCondProcess);
    EditProcessName.Attach(p, IDC_EditProcessName);
    LabelProcessRunning.Attach(p, IDC_LabelProcessRunning);
    m_userIdleGroup = {
        GroupBoxCondUserIdle.Handle(),           ::GetDlgItem(p, IDC_lblUserIdleFor),
        SpinEditUserIdleDuration.Handle(),       SpinEditUserIdleDuration.UpDown(),
        ::GetDlgItem(p, IDC_lblUserIdleMinutes), ::GetDlgItem(p, IDC_lblUserIdleInput),
        ::GetDlgItem(p, IDC_lblUserIdleCurrent), LabelUserIdle.Handle()};
    m_netIdleGroup = {GroupBoxCondNetIdle.Handle(),
                      ::GetDlgItem(p, IDC_lblNetIdleBelow),
                      SpinEditNetIdleLevel.Handle(),
                      SpinEditNetIdleLevel.UpDown(),
                      ::GetDlgItem(p, IDC_lblNetIdleUnit),
                      ::GetDlgItem(p, IDC_lblNetIdleFor),
                      SpinEditNetIdleDuration.Handle(),
                      SpinEditNetIdleDuration.UpDown(),
                      ::GetDlgItem(p, IDC_lblNetIdleMinutes),
                      ::GetDlgItem(p, IDC_lblNetIdleCurrent),
                      LabelNetRate.Handle()};
    m_processGroup = {GroupBoxCondProcess.Handle(), EditProcessName.Handle(),
                      ::GetDlgItem(p, IDC_lblProcessNames), ::GetDlgItem(p, IDC_lblProcessCurrent),
                      LabelProcessRunning.Handle()};

    p = m_pages[TabSheet2]->Handle();
    ListBoxToDo.Attach(p, IDC_ListBoxToDo);
    btnNewToDo.Attach(p, IDC_btnNewToDo);
    btnDelAction.Attach(p, IDC_btnDelAction);
    btnUp.Attach(p, IDC_btnUp);
    btnDown.Attach(p, IDC_btnDown);
    btnTestToDo.Attach(p, IDC_btnTestToDo);

    p = m_pages[TabSheetGeneral]->Handle();
    SpinEditCountDownTime.Attach(p, IDC_SpinEditCountDownTime, IDC_UpDownCountDownTime);
    CheckBoxEnableAbort.Attach(p, IDC_CheckBoxEnableAbort);
    CheckBoxEnableSoundAlarm.Attach(p, IDC_CheckBoxEnableSoundAlarm);
    GroupBoxEnableSoundAlarm.Attach(p, IDC_GroupBoxEnableSoundAlarm);
    EditSoundFile.Attach(p, IDC_EditSoundFile);
    btnOpen.Attach(p, IDC_btnOpen);
    btnTestToPlay.Attach(p, IDC_btnTestToPlay);
    CheckBoxEnablePasswordProtection.Attach(p, IDC_CheckBoxEnablePasswordProtection);
    GroupBoxEnablePasswordProtection.Attach(p, IDC_GroupBoxEnablePasswordProtection);
    EditPassword1.Attach(p, IDC_EditPassword1);
    EditPassword2.Attach(p, IDC_EditPassword2);
    m_soundGroup = {GroupBoxEnableSoundAlarm.Handle(), ::GetDlgItem(p, IDC_lblSoundFile),
                    EditSoundFile.Handle(), btnOpen.Handle()};
    m_passwordGroup = {GroupBoxEnablePasswordProtection.Handle(), ::GetDlgItem(p, IDC_lblPassword1),
                       EditPassword1.Handle(), ::GetDlgItem(p, IDC_lblPassword2),
                       EditPassword2.Handle()};

    // These stay usable while the event is disabled, so the user can still switch pages, re-enable
    // the event, save or cancel.
    m_keepEnabled = {PageControl1, BitBtnOK.Handle(), BitBtnCancel.Handle(),
                     btnEnableThisEvent.Handle()};
}

void TFrmVesperonEntryPC::FormCreate() {
    // The pages: the tab control's tabs with their icons, each page a child dialog over the
    // tab's body.
    PageControl1 = Item(IDC_PageControl1);
    // The icon size is scaled to the screen's DPI. The same size is used to create the image list
    // and to load each icon.
    int icon = forms::ScaleToDpi(24);
    m_tabImages = ::ImageList_Create(icon, icon, ILC_COLOR32 | ILC_MASK, 4, 0);
    // Stock system icons are loaded with LR_SHARED, so they are not freed here. The image list
    // keeps its own copies.
    const LPCSTR kIcons[4] = {IDI_APPLICATION, IDI_QUESTION, IDI_INFORMATION, IDI_WARNING};
    for (LPCSTR id : kIcons)
        ::ImageList_AddIcon(m_tabImages, static_cast<HICON>(::LoadImageA(nullptr, id, IMAGE_ICON,
                                                                         icon, icon, LR_SHARED)));
    ::SendMessageA(PageControl1, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_tabImages));
    for (int i = 0; i < 4; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(kPageCaptions[i]);
        // Tab i shows image i, which matches the order in which the icons were added.
        item.iImage = i;
        ::SendMessageA(PageControl1, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // The tab control's screen rectangle is mapped into dialog client coordinates. TCM_ADJUSTRECT
    // with FALSE then shrinks it to the display area below the tabs, where every page is placed.
    RECT body;
    ::GetWindowRect(PageControl1, &body);
    ::MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&body), 2);
    ::SendMessageA(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
    // All four pages share one rectangle. ShowPage later hides every page but the selected one.
    for (auto& page : m_pages) {
        page->CreateChild(Handle(), body.left, body.top);
        ::SetWindowPos(page->Handle(), HWND_TOP, body.left, body.top, body.right - body.left,
                       body.bottom - body.top, SWP_NOACTIVATE);
        forms::EnableTabPageTexture(page->Handle());
    }
    // AttachControls needs the page handles. RecurrencePage in turn needs RecurrenceArea, which
    // reads a control on the first page.
    AttachControls();
    RecurrencePage.Create(m_pages[TabSheetBehavior]->Handle(), RecurrenceArea());

    // Lists, ranges and fixed texts.
    for (int i = 0; i < kBehaviorCount; ++i) {
        std::string item = kBehaviorItems[i];
        // Only indices in [kFirstPadded, kLastPadded] that are shorter than the width are padded,
        // so no item is ever cut.
        if (i >= kFirstPadded && i <= kLastPadded && item.size() < kBehaviorItemWidth)
            item.resize(kBehaviorItemWidth, ' ');
        ComboBoxBehavior.AddItem(item);
    }
    for (forms::TComboBox* unit : {&ComboBoxCPUIdleUnit, &ComboBoxCPUBusyUnit})
        for (const char* item : kUnitItems) unit->AddItem(item);
    for (forms::TComboBox* list : {&ComboBoxBehavior, &ComboBoxCPUIdleUnit, &ComboBoxCPUBusyUnit})
        ::SendMessageA(list->Handle(), CB_SETMINVISIBLE, kListVisibleItems, 0);
    // The ranges are set before SetValues below fills the spin edits.
    SpinEditCondEffectiveDuration.SetRange(0, kDurationMax);
    SpinEditCPUIdleLevel.SetRange(kCpuLevelMin, kCpuLevelMax);
    SpinEditCPUIdleDuration.SetRange(0, kDurationMax);
    SpinEditCPUBusyLevel.SetRange(kCpuLevelMin, kCpuLevelMax);
    SpinEditCPUBusyDuration.SetRange(0, kDurationMax);
    SpinEditCountDownTime.SetRange(0, kDurationMax);
    SpinEditUserIdleDuration.SetRange(kCondActivityDurationMin, kCondActivityDurationMax);
    SpinEditNetIdleLevel.SetRange(kCondNetIdleLevelMin, kCondNetIdleLevelMax);
    SpinEditNetIdleDuration.SetRange(kCondActivityDurationMin, kCondActivityDurationMax);
    // Both password boxes mask their input with '*'.
    for (forms::TEdit* edit : {&EditPassword1, &EditPassword2})
        ::SendMessageA(edit->Handle(), EM_SETPASSWORDCHAR, '*', 0);
    HWND conditions = m_pages[TabSheetConditions]->Handle();
    HWND todo = m_pages[TabSheet2]->Handle();
    ::SetDlgItemTextA(conditions, IDC_lblConditions, WithLineBreaks(kConditionsText).c_str());
    ::SetDlgItemTextA(todo, IDC_lblToDo, WithLineBreaks(kToDoText).c_str());
    HICON info = ::LoadIconA(nullptr, IDI_INFORMATION);
    for (HWND image :
         {::GetDlgItem(conditions, IDC_ImageConditions), ::GetDlgItem(todo, IDC_ImageToDo)})
        ::SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(info), 0);
    // The bold font copies the dialog's own font with only its weight raised. The form owns it and
    // frees it in the destructor.
    LOGFONTA font{};
    ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(Handle(), WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    font.lfWeight = FW_BOLD;
    m_boldFont = ::CreateFontIndirectA(&font);
    Label1CPUUsage.SetFont(m_boldFont);
    Label2CPUUsage.SetFont(m_boldFont);
    for (forms::TControl* label : {&LabelUserIdle, &LabelNetRate, &LabelProcessRunning})
        label->SetFont(m_boldFont);
    // The form owns this brush. PageColor hands it out, and the destructor frees it.
    m_yellow = ::CreateSolidBrush(kYellow);
    // Needs the attached control handles and the action list, so it comes after AttachControls and
    // the constructor's add calls.
    CreateHints();

    // The values of a new event; the start time is the moment the form was created.
    SetValues(NewEventValues("", os::Current().Now()));
    // Besides enabling every control, this runs ActionList1Update, which then disables the option
    // groups whose boxes are unchecked.
    SetEventEnabled(true);
    Timer1.SetEnabled(true);
}

// Any way of closing other than a successful OK leaves Cancelled at 1. For a new event the title
// is the section name. When EditMode is nonzero, LoadEvent then replaces the title and every other
// field with the stored values.
void TFrmVesperonEntryPC::FormShow() {
    ShowPage(TabSheetBehavior);
    Cancelled = 1;
    EditTitle.SetText(SectionName);
    RecurrencePage.SetDateDefaults(Date());
    if (EditMode != 0) LoadEvent();
    // Posted, so that the focus lands once the dialog is shown and active.
    ::PostMessageA(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(EditTitle.Handle()), TRUE);
}

// TCM_SETCURSEL does not send TCN_SELCHANGE, so the pages' visibility is set here directly rather
// than through the notification handler.
void TFrmVesperonEntryPC::ShowPage(TPage Page) {
    m_activePage = Page;
    ::SendMessageA(PageControl1, TCM_SETCURSEL, Page, 0);
    for (int i = 0; i < 4; ++i) m_pages[i]->SetVisible(i == Page);
}

RECT TFrmVesperonEntryPC::RecurrenceArea() const {
    HWND page = m_pages[TabSheetBehavior]->Handle();
    RECT area{};
    ::GetWindowRect(::GetDlgItem(page, IDC_RecurrenceArea), &area);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Does nothing without a tip window or a control. TTF_IDISHWND makes uId the control's handle, and
// TTF_SUBCLASS lets the tip window see the control's mouse moves without extra relaying.
void TFrmVesperonEntryPC::AddHint(HWND Control, const char* Text) {
    if (!m_hints || !Control) return;
    m_hintTexts.push_back(WithLineBreaks(Text));
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = ::GetParent(Control);
    info.uId = reinterpret_cast<UINT_PTR>(Control);
    info.lpszText = const_cast<char*>(m_hintTexts.back().c_str());
    ::SendMessageA(m_hints, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void TFrmVesperonEntryPC::CreateHints() {
    // The tip window is owned by the dialog, so it is destroyed with it.
    m_hints = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
    // Without a tip window the form works as before, just with no hints.
    if (!m_hints) return;
    ::SendMessageA(m_hints, TTM_SETMAXTIPWIDTH, 0, forms::ScaleToDpi(640));
    // 19 fixed hints plus the 10 actions that have a hint ("ActionGetNow" has none) make 29 texts,
    // within the 32 reserved.
    m_hintTexts.reserve(32);  // the tool tips keep pointers into these texts
    AddHint(EditTitle.Handle(), kEditTitleHint);
    AddHint(ComboBoxBehavior.Handle(), kBehaviorHint);
    AddHint(DateTimePickerStartTime.Handle(), kStartTimeHint);
    AddHint(SpinEditCondEffectiveDuration.Handle(), kEffectiveDurationHint);
    AddHint(CheckBoxEnableCheckCPUIdle.Handle(), kCPUIdleHint);
    AddHint(CheckBoxEnableCheckCPUBusy.Handle(), kCPUBusyHint);
    AddHint(CheckBoxEnableCheckUserIdle.Handle(), kUserIdleHint);
    AddHint(SpinEditUserIdleDuration.Handle(), kUserIdleHint);
    AddHint(CheckBoxEnableCheckNetIdle.Handle(), kNetIdleHint);
    AddHint(SpinEditNetIdleLevel.Handle(), kNetIdleHint);
    AddHint(SpinEditNetIdleDuration.Handle(), kNetIdleHint);
    AddHint(CheckBoxEnableCheckProcess.Handle(), kProcessHint);
    AddHint(EditProcessName.Handle(), kProcessHint);
    AddHint(CheckBoxEnableAbort.Handle(), kEnableAbortHint);
    AddHint(CheckBoxEnableSoundAlarm.Handle(), kSoundAlarmHint);
    AddHint(EditSoundFile.Handle(), kSoundFileHint);
    AddHint(CheckBoxEnablePasswordProtection.Handle(), kPasswordProtectionHint);
    AddHint(EditPassword1.Handle(), kPassword1Hint);
    AddHint(EditPassword2.Handle(), kPassword2Hint);
    // IDOK and IDCANCEL map to the dialog's own buttons. Any other id is looked up on the dialog
    // first and then on each page in turn. An id found nowhere leaves button null, and AddHint
    // ignores it.
    for (const auto& action : ActionList1.Actions()) {
        if (action->Hint.empty()) continue;
        HWND button = action->Id == IDOK       ? BitBtnOK.Handle()
                      : action->Id == IDCANCEL ? BitBtnCancel.Handle()
                                               : Item(action->Id);
        for (int i = 0; !button && i < 4; ++i) button = m_pages[i]->Item(action->Id);
        AddHint(button, action->Hint.c_str());
    }
}

// Snapshots every control into a fresh TVesperonEntryValues. Validation, saving, warnings, next
// runs, option-group states and to-do edits all work from this snapshot, not from the controls.
TVesperonEntryValues TFrmVesperonEntryPC::Values() const {
    TVesperonEntryValues v;
    v.strTitle = EditTitle.Text();
    v.iBehavior = ComboBoxBehavior.ItemIndex();
    v.dtStartTime = DateTimePickerStartTime.DateTime();
    v.bEnableThisEvent = CheckBoxEnableThisEvent.Checked();
    v.iCountDownTime = SpinEditCountDownTime.Value();
    v.bEnableAbort = CheckBoxEnableAbort.Checked();
    v.bEnableSoundAlarm = CheckBoxEnableSoundAlarm.Checked();
    v.strSoundFile = EditSoundFile.Text();
    v.bEnablePasswordProtection = CheckBoxEnablePasswordProtection.Checked();
    v.strPassword1 = EditPassword1.Text();
    v.strPassword2 = EditPassword2.Text();
    v.iCondEffectiveDuration = SpinEditCondEffectiveDuration.Value();
    v.bCondEnableCheckCPUIdle = CheckBoxEnableCheckCPUIdle.Checked();
    v.iCondCPUIdleLevel = SpinEditCPUIdleLevel.Value();
    v.iCondCPUIdleDuration = SpinEditCPUIdleDuration.Value();
    v.iCondCPUIdleUnit = ComboBoxCPUIdleUnit.ItemIndex();
    v.bCondEnableCheckCPUBusy = CheckBoxEnableCheckCPUBusy.Checked();
    v.iCondCPUBusyLevel = SpinEditCPUBusyLevel.Value();
    v.iCondCPUBusyDuration = SpinEditCPUBusyDuration.Value();
    v.iCondCPUBusyUnit = ComboBoxCPUBusyUnit.ItemIndex();
    v.bCondEnableCheckUserIdle = CheckBoxEnableCheckUserIdle.Checked();
    v.iCondUserIdleDuration = SpinEditUserIdleDuration.Value();
    v.bCondEnableCheckNetIdle = CheckBoxEnableCheckNetIdle.Checked();
    v.iCondNetIdleLevel = SpinEditNetIdleLevel.Value();
    v.iCondNetIdleDuration = SpinEditNetIdleDuration.Value();
    v.bCondEnableCheckProcess = CheckBoxEnableCheckProcess.Checked();
    v.strCondProcessName = EditProcessName.Text();
    for (int i = 0; i < ListBoxToDo.Count(); ++i) v.slToDo.push_back(ListBoxToDo.Item(i));
    v.iToDoIndex = ListBoxToDo.ItemIndex();
    return v;
}

// Writes every field back into its control, the exact inverse of Values(). It ends by refilling
// the to-do list.
void TFrmVesperonEntryPC::SetValues(const TVesperonEntryValues& v) {
    EditTitle.SetText(v.strTitle);
    ComboBoxBehavior.SetItemIndex(v.iBehavior);
    // The picker shows the time of day only; today's date keeps it within its range.
    DateTimePickerStartTime.SetDateTime(Date() + TimeOf(v.dtStartTime));
    CheckBoxEnableThisEvent.SetChecked(v.bEnableThisEvent);
    SpinEditCountDownTime.SetValue(v.iCountDownTime);
    CheckBoxEnableAbort.SetChecked(v.bEnableAbort);
    CheckBoxEnableSoundAlarm.SetChecked(v.bEnableSoundAlarm);
    EditSoundFile.SetText(v.strSoundFile);
    CheckBoxEnablePasswordProtection.SetChecked(v.bEnablePasswordProtection);
    EditPassword1.SetText(v.strPassword1);
    EditPassword2.SetText(v.strPassword2);
    SpinEditCondEffectiveDuration.SetValue(v.iCondEffectiveDuration);
    CheckBoxEnableCheckCPUIdle.SetChecked(v.bCondEnableCheckCPUIdle);
    SpinEditCPUIdleLevel.SetValue(v.iCondCPUIdleLevel);
    SpinEditCPUIdleDuration.SetValue(v.iCondCPUIdleDuration);
    ComboBoxCPUIdleUnit.SetItemIndex(v.iCondCPUIdleUnit);
    CheckBoxEnableCheckCPUBusy.SetChecked(v.bCondEnableCheckCPUBusy);
    SpinEditCPUBusyLevel.SetValue(v.iCondCPUBusyLevel);
    SpinEditCPUBusyDuration.SetValue(v.iCondCPUBusyDuration);
    ComboBoxCPUBusyUnit.SetItemIndex(v.iCondCPUBusyUnit);
    CheckBoxEnableCheckUserIdle.SetChecked(v.bCondEnableCheckUserIdle);
    SpinEditUserIdleDuration.SetValue(v.iCondUserIdleDuration);
    CheckBoxEnableCheckNetIdle.SetChecked(v.bCondEnableCheckNetIdle);
    SpinEditNetIdleLevel.SetValue(v.iCondNetIdleLevel);
    SpinEditNetIdleDuration.SetValue(v.iCondNetIdleDuration);
    CheckBoxEnableCheckProcess.SetChecked(v.bCondEnableCheckProcess);
    EditProcessName.SetText(v.strCondProcessName);
    ShowToDo(v);
}

// Rebuilds the list from v and then restores the selection from iToDoIndex. The to-do actions edit
// a copy of Values() and call this to show the result.
void TFrmVesperonEntryPC::ShowToDo(const TVesperonEntryValues& v) {
    ListBoxToDo.Clear();
    for (const std::string& item : v.slToDo) ListBoxToDo.AddItem(item);
    ListBoxToDo.SetItemIndex(v.iToDoIndex);
}

void TFrmVesperonEntryPC::LoadEvent() {
    TIniFile iniFile(GetEventFilePath());
    // Starts from what the controls hold, the values of a new event, and passes them to
    // LoadEventValues to be filled from the file.
    TVesperonEntryValues values = Values();
    bool passwordRead = LoadEventValues(iniFile, SectionName, os::Current().Now(), values);
    SetValues(values);
    // Applied after SetValues, so the enabled state matches the loaded check box. This also runs
    // ActionList1Update for the loaded settings.
    SetEventEnabled(values.bEnableThisEvent);
    // The recurrence page reads its own keys from the same file and section.
    RecurrencePage.LoadEvent(iniFile, SectionName);
    if (!passwordRead) ShowMsgBox(64, kPasswordUnreadableMessage);
}

bool TFrmVesperonEntryPC::SaveEvent() {
    std::string path = GetEventFilePath(), reason;
    const TRecurrenceWriter writeRecurrence = [this](TIniFile& iniFile,
                                                     const std::string& section) {
        RecurrencePage.SaveEvent(iniFile, section);
    };
    // A new event's name is only reserved while the editor is open: the save settles it.
    TSaveResult result =
        EditMode != 0 ? SaveEventToFile(path, SectionName, Values(), writeRecurrence, &reason)
                      : SaveNewEventToFile(path, SectionName, Values(), writeRecurrence, &reason);
    // On failure the message is built from the result, the path and the reason the save call
    // filled in. The caller keeps the editor open.
    if (result == TSaveResult::Saved) return true;
    ShowMsgBox(16, SaveFailureMessage(result, path, reason));
    return false;
}

bool TFrmVesperonEntryPC::ValidateInput() {
    // The recurrence check runs first, and only the first failing message is shown. With both
    // invalid, only the recurrence message appears.
    std::string message = RecurrencePage.ValidateInput();
    if (message.empty()) message = ValidatePassword(Values());
    if (message.empty()) return true;
    ShowMsgBox(64, message);
    return false;
}

bool TFrmVesperonEntryPC::ConfirmWarnings() {
    // Both here and in UpdateNextRuns, a new event with an empty SectionName is checked under the
    // section "Action".
    const std::string section = SectionName.empty() ? "Action" : SectionName;
    const TIniFile unsaved =
        UnsavedEvent(section, Values(), [this](TIniFile& iniFile, const std::string& name) {
            RecurrencePage.SaveEvent(iniFile, name);
        });
    const TPowerAbilities power = PowerAbilities ? PowerAbilities() : TPowerAbilities();
    // Each warning is asked as a yes/no question in order. The first No stops the save. With no
    // warnings, or all answered Yes, the save goes on.
    for (const std::string& question : SaveWarnings(unsaved, section, os::Current().Now(), power)) {
        if (!os::Current().AskYesNo(reinterpret_cast<os::WindowHandle>(Handle()),
                                    WithLineBreaks(question), "Vesperon"))
            return false;
    }
    return true;
}

// Runs on every idle pass through ActionList1Update. The cache below keeps the next-runs
// computation from running on each pass.
void TFrmVesperonEntryPC::UpdateNextRuns() {
    if (!m_nextRuns) return;
    const std::string section = SectionName.empty() ? "Action" : SectionName;
    const TIniFile unsaved =
        UnsavedEvent(section, Values(), [this](TIniFile& iniFile, const std::string& name) {
            RecurrencePage.SaveEvent(iniFile, name);
        });
    // The list depends on the settings and on the time: made again when either changed.
    const TDateTime now = os::Current().Now();
    // The key joins the unsaved settings' text with the current minute. At 10:15:30 and 10:15:59
    // the key is the same and nothing is recomputed; at 10:16:00, or after any edit, the list is
    // rebuilt.
    const std::string key = unsaved.GetText() + FormatDateTime("yyyyMMddHHmm", now);
    if (key == m_nextRunsKey) return;
    m_nextRunsKey = key;
    const std::string text = NextRunsText(NextRuns(unsaved, section, now, kNextRunsShown), now);
    ::SetWindowTextA(m_nextRuns, text.c_str());
}

// A control is touched only when its state differs from the wanted one, so the frequent idle calls
// change nothing once the states are right.
void TFrmVesperonEntryPC::SetOptionGroup(const std::vector<HWND>& Controls, bool Enabled) {
    for (HWND control : Controls)
        if (control && (::IsWindowEnabled(control) != 0) != Enabled)
            ::EnableWindow(control, Enabled);
}

void TFrmVesperonEntryPC::UpdateOptionGroups() {
    // While the event is disabled nothing on the pages can be used, whatever the check boxes say.
    bool on = CheckBoxEnableThisEvent.Checked();
    // Calls the global ::UpdateOptionGroups of the same name, which decides each group's state
    // from the snapshot.
    TOptionGroupStates states = ::UpdateOptionGroups(Values());
    SetOptionGroup(m_soundGroup, on && states.bSoundAlarm);
    SetOptionGroup({btnTestToPlay.Handle()}, on && states.bTestToPlay);
    SetOptionGroup(m_passwordGroup, on && states.bPassword);
    SetOptionGroup(m_idleGroup, on && states.bCondCPUIdle);
    SetOptionGroup(m_busyGroup, on && states.bCondCPUBusy);
    SetOptionGroup(m_userIdleGroup, on && states.bCondUserIdle);
    SetOptionGroup(m_netIdleGroup, on && states.bCondNetIdle);
    SetOptionGroup(m_processGroup, on && states.bCondProcess);
}

void TFrmVesperonEntryPC::ActionList1Update() {
    UpdateOptionGroups();
    UpdateNextRuns();
    bool on = CheckBoxEnableThisEvent.Checked();
    // The to-do buttons' states come from the item count and the selection. Each action's Enabled
    // follows them, while the button window also needs the event to be enabled.
    TToDoButtonStates todo = ToDoButtonStates(ListBoxToDo.Count(), ListBoxToDo.ItemIndex());
    const std::pair<int, bool> states[] = {{IDC_btnDelAction, todo.bDel},
                                           {IDC_btnUp, todo.bUp},
                                           {IDC_btnDown, todo.bDown},
                                           {IDC_btnTestToDo, todo.bTest}};
    for (const auto& state : states) {
        if (forms::TAction* action = ActionList1.Find(state.first)) action->Enabled = state.second;
        SetOptionGroup({m_pages[TabSheet2]->Item(state.first)}, on && state.second);
    }
}

bool TFrmVesperonEntryPC::KeepEnabled(HWND Control) const {
    for (HWND keep : m_keepEnabled)
        if (keep == Control) return true;
    return false;
}

// Sets the toggle's caption, then switches every descendant window on or off except the ones
// KeepEnabled protects. ActionList1Update then disables the option groups whose boxes are
// unchecked again, so enabling never leaves an inactive group usable.
void TFrmVesperonEntryPC::SetEventEnabled(bool Enabled) {
    btnEnableThisEvent.SetText(EnableToggleCaption(Enabled));
    if (forms::TAction* action = ActionList1.Find(IDC_btnEnableThisEvent))
        action->Caption = EnableToggleCaption(Enabled);
    struct Walk {
        TFrmVesperonEntryPC* form;
        bool enabled;
    } walk{this, Enabled};
    ::EnumChildWindows(
        Handle(),
        [](HWND child, LPARAM param) -> BOOL {
            // The pages themselves stay enabled so that their children, switched one by one in
            // this same walk, can be enabled again later.
            auto* w = reinterpret_cast<Walk*>(param);
            // Pages are containers: their controls are switched, they stay as they are.
            if (!w->form->KeepEnabled(child) && !IsDialogWindow(child))
                ::EnableWindow(child, w->enabled);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    ActionList1Update();
}

COLORREF TFrmVesperonEntryPC::IdleLevelColor() const {
    // The idle level turns yellow only when it is strictly above kIdleLevelWarningAbove. At the
    // threshold itself the box keeps the window colour.
    return SpinEditCPUIdleLevel.Value() > kIdleLevelWarningAbove ? kYellow
                                                                 : ::GetSysColor(COLOR_WINDOW);
}

// Repainting makes the box ask for its colour again, so PageColor applies the rule to the new
// value.
void TFrmVesperonEntryPC::SpinEditLevelChange() {
    if (SpinEditCPUIdleLevel.Handle())
        ::InvalidateRect(SpinEditCPUIdleLevel.Handle(), nullptr, TRUE);
}

LRESULT TFrmVesperonEntryPC::PageColor(WPARAM wParam, LPARAM lParam) {
    // Returning 0 leaves every other control, and the idle level at or below the threshold, with
    // their default colours.
    if (reinterpret_cast<HWND>(lParam) != SpinEditCPUIdleLevel.Handle() ||
        SpinEditCPUIdleLevel.Value() <= kIdleLevelWarningAbove)
        return 0;  // the default colours
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetBkColor(dc, kYellow);
    return reinterpret_cast<LRESULT>(m_yellow);
}

void TFrmVesperonEntryPC::Timer1Timer() {
    // CPU usage is sampled only while at least one CPU check is on. Both labels get the same text.
    bool any = CheckBoxEnableCheckCPUIdle.Checked() || CheckBoxEnableCheckCPUBusy.Checked();
    std::string text = CpuUsageReadout(any, any ? GetCPUUsage() : 0);
    Label1CPUUsage.SetText(text);
    Label2CPUUsage.SetText(text);

    // Each activity readout samples only while its box is checked.
    os::Os& system = os::Current();
    const bool userIdle = CheckBoxEnableCheckUserIdle.Checked();
    std::uint64_t idleMs = 0;
    // The idle time is read only while the box is checked. If the read fails, the readout is told
    // that the value is unknown.
    const bool idleKnown = userIdle && system.InputIdleMs(idleMs);
    LabelUserIdle.SetText(UserIdleReadout(userIdle, idleKnown, idleMs));

    const bool netIdle = CheckBoxEnableCheckNetIdle.Checked();
    if (netIdle) {
        double rate = 0;
        bool measured = false;
        // A failed sample shows "unknown". A sample that succeeds without a measurement, as when
        // there is no earlier one to compare with, leaves the label as it was.
        if (!m_netRate.Sample(system.Now(), rate, measured))
            LabelNetRate.SetText("unknown");
        else if (measured)
            LabelNetRate.SetText(NetworkReadout(true, rate));
    } else {
        // Resetting the rate means the next time the box is checked, sampling starts from a fresh
        // baseline rather than from stale counters.
        m_netRate = TNetworkRate();
        LabelNetRate.SetText(NetworkReadout(false, 0));
    }

    const bool process = CheckBoxEnableCheckProcess.Checked();
    std::vector<std::string> running;
    // The process list is read only while the box is checked. If the list can't be read, no
    // running match is reported.
    const bool listed = process && system.ProcessExeNames(running);
    LabelProcessRunning.SetText(ProcessReadout(
        process, listed,
        listed && IsAnyProcessRunning(running, ProcessNameList(EditProcessName.Text()))));
}

void TFrmVesperonEntryPC::ActionOKExecute() {
    // Leaving a spin edit clamps what was typed into it.
    BitBtnOK.SetFocus();
    // Any step that fails or is declined returns with the dialog still open and Cancelled still 1.
    if (!ValidateInput()) return;
    if (!ConfirmWarnings()) return;
    // After a failed save the editor stays open with what was typed, for another try or Cancel.
    if (!SaveEvent()) return;
    Cancelled = 0;
    EndModal(IDOK);
}

void TFrmVesperonEntryPC::ActionCancelExecute() {
    // Cancelled keeps the 1 that FormShow set.
    EndModal(IDCANCEL);
}

void TFrmVesperonEntryPC::ActionGetNowExecute() {
    // The picker shows only the time of day, so only the current time matters here.
    DateTimePickerStartTime.SetDateTime(os::Current().Now());
}

void TFrmVesperonEntryPC::ActionNewToDoExecute() {
    TVesperonEntryValues values = Values();
    // The chosen path is added to a copy of the values, and ShowToDo then shows the new list.
    AddToDo(values, OpenDialogAppPath(kToDoFilter));
    ShowToDo(values);
}

void TFrmVesperonEntryPC::ActionDelActionExecute() {
    TVesperonEntryValues values = Values();
    DeleteToDo(values);
    ShowToDo(values);
}

void TFrmVesperonEntryPC::ActionUpExecute() {
    TVesperonEntryValues values = Values();
    MoveToDoUp(values);
    ShowToDo(values);
}

void TFrmVesperonEntryPC::ActionDownExecute() {
    TVesperonEntryValues values = Values();
    MoveToDoDown(values);
    ShowToDo(values);
}

void TFrmVesperonEntryPC::ActionTestToDoExecute() {
    int index = ListBoxToDo.ItemIndex();
    // With nothing selected, nothing is run. Otherwise the selected item is opened with the
    // shell's "Open" verb.
    if (index < 0) return;
    std::string item = ListBoxToDo.Item(index);
    ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), "Open", item.c_str(), nullptr,
                     nullptr, SW_SHOWNORMAL);
}

void TFrmVesperonEntryPC::ActionOpenExecute() {
    // A cancelled dialog gives "", which leaves the sound file box unchanged.
    std::string path = TrimBlanks(OpenDialogAppPath(kSoundFilter));
    if (!path.empty()) EditSoundFile.SetText(path);
}

void TFrmVesperonEntryPC::ActionTestToPlayExecute() {
    // Played asynchronously so that the dialog stays responsive; a file that can't be played is
    // not reported.
    os::Current().PlaySoundAsync(EditSoundFile.Text());
}

void TFrmVesperonEntryPC::ActionEnableThisEventExecute() {
    // The check box holds the state, and SetEventEnabled makes the controls and the caption follow
    // it.
    CheckBoxEnableThisEvent.SetChecked(!CheckBoxEnableThisEvent.Checked());
    SetEventEnabled(CheckBoxEnableThisEvent.Checked());
}

// Set only for the duration of OpenVesperonEntryForm's modal loop.
TFrmVesperonEntryPC* FrmVesperonEntryPC = nullptr;

TVesperonEntryResult OpenVesperonEntryForm(HWND Owner, const std::string& SectionName,
                                           int EditMode) {
    TVesperonEntryResult result;
    auto form = std::make_unique<TFrmVesperonEntryPC>();
    FrmVesperonEntryPC = form.get();
    // Forget is declared after form, so it is destroyed first. The global is cleared before the
    // form is freed, on a normal return or when an exception unwinds.
    struct Forget {
        ~Forget() { FrmVesperonEntryPC = nullptr; }
    } forget;
    form->SectionName = SectionName;
    form->EditMode = EditMode;
    form->ShowModal(Owner);
    // Both fields are read after the modal loop ends, so the caller gets SectionName and Cancelled
    // as they stood when the editor closed.
    result.SectionName = form->SectionName;
    result.Cancelled = form->Cancelled;
    return result;
}
