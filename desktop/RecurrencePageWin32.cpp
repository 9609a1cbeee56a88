// The event editor's recurrence page bound to the controls of its dialog template.
#include "desktop/RecurrencePageWin32.h"

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "desktop/RecurrencePageRes.h"
#include "platform/forms/Theme.h"

namespace {

// Names this unit in the messages it sends to the debug agent.
constexpr const char* kUnitName = "RecurrencePageWin32";
constexpr COLORREF kWeekendColor = RGB(255, 0, 0);  // Sunday and Saturday
constexpr int kListVisibleItems = 12;  // every list shows up to 12 items without scrolling

// Tooltip texts; the start hint is used for both the once date picker and the range's start
// picker.
constexpr const char* kHintStart = "When this action start to work.";
constexpr const char* kHintNoEndDate = "After the action is created, it will work forever.";
constexpr const char* kHintEndDate = "Specify the detailed date when the action stops working.";
constexpr const char* kHintEndDatePicker = "When this action stop working.";

// The controls of each notebook page, by their hundred of identifiers, in page order.
constexpr int kPageIds[] = {4100, 4200, 4300, 4400, 4500};
// The hundred of the range group's controls; ShowState shows or hides all of them by RangeVisible.
constexpr int kRangeIds = 4600;

// Pairs a dialog identifier with the tag the shared handlers read; AssignPatternTags turns each
// identifier into a window handle.
struct TTagOfControl {
    int Id;
    int Tag;
};
// The spin edits are listed by their edit's identifier, not the up-down's, because the handlers
// pass the edit's window to Tag. The weekday boxes carry their day numbers 1 to 7. Any control
// missing from this table reads as tag 0.
constexpr TTagOfControl kPatternTags[] = {
    {IDC_RadioButtonOnce, tagRadioButtonOnce},
    {IDC_RadioButtonDaily, tagRadioButtonDaily},
    {IDC_RadioButtonWeekly, tagRadioButtonWeekly},
    {IDC_RadioButtonMonthly, tagRadioButtonMonthly},
    {IDC_RadioButtonYearly, tagRadioButtonYearly},
    {IDC_RadioButtonDailyEveryDays, tagRadioButtonDailyEveryDays},
    {IDC_SpinEditDailyDay, tagSpinEditDailyDay},
    {IDC_RadioButtonDailyEveryWeekday, tagRadioButtonDailyEveryWeekday},
    {IDC_RadioButtonWeeklyTask, tagRadioButtonWeeklyTask},
    {IDC_SpinEditWeeklyTaskInterval, tagSpinEditWeeklyTaskInterval},
    {IDC_CheckBoxWeeklySunday, 1},
    {IDC_CheckBoxWeeklyMonday, 2},
    {IDC_CheckBoxWeeklyTuesday, 3},
    {IDC_CheckBoxWeeklyWednesday, 4},
    {IDC_CheckBoxWeeklyThursday, 5},
    {IDC_CheckBoxWeeklyFriday, 6},
    {IDC_CheckBoxWeeklySaturday, 7},
    {IDC_RadioButtonMonthlyDay, tagRadioButtonMonthlyDay},
    {IDC_SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1},
    {IDC_SpinEditMonthlyMonth1, tagSpinEditMonthlyMonth1},
    {IDC_RadioButtonMonthlyNth, tagRadioButtonMonthlyNth},
    {IDC_ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance},
    {IDC_ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask},
    {IDC_SpinEditMonthlyMonth2, tagSpinEditMonthlyMonth2},
    {IDC_RadioButtonYearlyEvery, tagRadioButtonYearlyEvery},
    {IDC_ComboBoxYearlyMonthNum1, tagComboBoxYearlyMonthNum1},
    {IDC_SpinEditYearlyDayNum, tagSpinEditYearlyDayNum},
    {IDC_RadioButtonYearlyNth, tagRadioButtonYearlyNth},
    {IDC_ComboBoxYearlyWeekNum, tagComboBoxYearlyWeekNum},
    {IDC_ComboBoxYearlyWeekMask, tagComboBoxYearlyWeekMask},
    {IDC_ComboBoxYearlyMonthNum2, tagComboBoxYearlyMonthNum2},
    {IDC_RadioButtonNoEndDate, tagRadioButtonNoEndDate},
    {IDC_RadioButtonEndDate, tagRadioButtonEndDate},
};

// The window class name of hwnd, at most 63 characters, used to tell the kinds of control apart.
std::string ClassOf(HWND hwnd) {
    char name[64] = "";
    ::GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// Check boxes, push buttons and radio buttons all share the Button class, so the button type bits
// of the style (BS_TYPEMASK) separate out the two radio kinds.
bool IsRadioButton(HWND hwnd) {
    if (ClassOf(hwnd) != WC_BUTTONA) return false;
    const LONG_PTR type = ::GetWindowLongPtrA(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// EnumChildWindows also descends into the children of child windows, so this collects every
// descendant of parent in enumeration order. The callback returns TRUE so that enumeration goes on
// to the end.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// Uxtheme's calls, looked up at run time so that the page runs where the library is missing.
HMODULE Uxtheme() {
    // Loaded on the first call only; when the library is missing, the null handle is kept and
    // DropTheme does nothing.
    static HMODULE module = ::LoadLibraryA("uxtheme.dll");
    return module;
}

// Themed check boxes draw their text in the theme's colour; these two keep the classic look so
// that their caption can be red.
void DropTheme(HWND control) {
    using Fn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // Passing empty strings for both the application name and the class list turns visual styles
    // off for this one control.
    auto set = Uxtheme() ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                               ::GetProcAddress(Uxtheme(), "SetWindowTheme")))
                         : nullptr;
    if (set) set(control, L"", L"");
}

// These four setters write to a control only when its value differs from the state, so ShowState
// leaves an unchanged control untouched.
void SetChecked(forms::TCheckBox& box, bool checked) {
    if (box.Checked() != checked) box.SetChecked(checked);
}

void SetItemIndex(forms::TComboBox& box, int index) {
    if (box.ItemIndex() != index) box.SetItemIndex(index);
}

// Compares the text rather than the value. An edit holding "07" for 7 is therefore rewritten as
// "7".
void SetSpinValue(forms::TSpinEdit& spin, int value) {
    if (spin.Text() != std::to_string(value)) spin.SetValue(value);
}

// Compares dates only: a picker whose value differs from the state only in the time of day keeps
// its own time.
void SetDate(forms::TDateTimePicker& picker, TDateTime value) {
    if (DateOf(picker.DateTime()) != DateOf(value)) picker.SetDateTime(value);
}

}  // namespace

// Handlers registered here work by identifier, so they need no window yet. These are the Today
// button's action, the weekend box colours and the end date picker's change. The pattern controls
// are hooked in Create, once the dialog exists.
TRecurrencePage::TRecurrencePage() : forms::TDialog(IDD_RecurrencePage) {
    ActionGetToday.Id = IDC_btnGetToday;
    ActionGetToday.Name = "ActionGetToday";
    ActionGetToday.Caption = "&Today";
    ActionGetToday.OnExecute = [this](forms::TAction&) { ActionGetTodayExecute(); };

    OnMessage(WM_CTLCOLORSTATIC,
              [this](forms::TMessage& m) { return WeekendBoxColor(m.wParam, m.lParam); });
    OnCommand(IDC_btnGetToday, [this](int code) {
        if (code == BN_CLICKED) ActionGetToday.Execute();
    });
    // The end date picker's change notification leads to DateTimePickerPatternEndDateChange, which
    // selects "End by".
    OnNotify(IDC_DateTimePickerPatternEndDate, DTN_DATETIMECHANGE, [this](NMHDR&) {
        DateTimePickerPatternEndDateChange();
        return 0;
    });
}

TRecurrencePage::~TRecurrencePage() {
    Destroy();
}

// The order matters. Controls must be attached before the lists are filled and the tags assigned.
// Tags must exist before the events are hooked. The state is shown last, because ShowState writes
// to every attached control. When the dialog can't be created, the error code goes to the debug
// agent and nothing else is set up.
bool TRecurrencePage::Create(HWND Parent, const RECT& Area) {
    if (!CreateChild(Parent, Area.left, Area.top)) {
        SendDebugAgentMsg(
            kUnitName, kTraceLevel,
            "Create: CreateDialogParam failed, error " + std::to_string(::GetLastError()));
        return false;
    }
    forms::EnableTabPageTexture(Handle());
    AttachControls();
    FillLists();
    AssignPatternTags();
    HookPatternEvents();
    // All three date pickers share the long date format with the short day name.
    const std::string format = GetLongDateFormatShortDay();
    for (forms::TDateTimePicker* picker :
         {&DateTimePickerPatternStartDate, &DateTimePickerPatternEndDate, &DateTimePickerOnce})
        picker->SetFormat(format);
    // The first state takes today's date and is copied straight to the controls.
    m_state = NewRecurrencePageState(Date());
    ShowState();
    return true;
}

void TRecurrencePage::AttachControls() {
    HWND d = Handle();
    GroupBoxRecurrencePattern.Attach(d, IDC_GroupBoxRecurrencePattern);
    GroupBoxRange.Attach(d, IDC_GroupBoxRange);
    RadioButtonOnce.Attach(d, IDC_RadioButtonOnce);
    RadioButtonDaily.Attach(d, IDC_RadioButtonDaily);
    RadioButtonWeekly.Attach(d, IDC_RadioButtonWeekly);
    RadioButtonMonthly.Attach(d, IDC_RadioButtonMonthly);
    RadioButtonYearly.Attach(d, IDC_RadioButtonYearly);
    RadioButtonDailyEveryDays.Attach(d, IDC_RadioButtonDailyEveryDays);
    RadioButtonDailyEveryWeekday.Attach(d, IDC_RadioButtonDailyEveryWeekday);
    SpinEditDailyDay.Attach(d, IDC_SpinEditDailyDay, IDC_UpDownDailyDay);
    RadioButtonWeeklyTask.Attach(d, IDC_RadioButtonWeeklyTask);
    SpinEditWeeklyTaskInterval.Attach(d, IDC_SpinEditWeeklyTaskInterval,
                                      IDC_UpDownWeeklyTaskInterval);
    // Sunday to Saturday map to 4211 to 4217, and CheckBoxWeekly[0] to [6] follow the state's day
    // order.
    for (int day = 0; day < 7; ++day) CheckBoxWeekly[day].Attach(d, IDC_CheckBoxWeeklySunday + day);
    RadioButtonMonthlyDay.Attach(d, IDC_RadioButtonMonthlyDay);
    RadioButtonMonthlyNth.Attach(d, IDC_RadioButtonMonthlyNth);
    SpinEditMonthlyDayNum1.Attach(d, IDC_SpinEditMonthlyDayNum1, IDC_UpDownMonthlyDayNum1);
    SpinEditMonthlyMonth1.Attach(d, IDC_SpinEditMonthlyMonth1, IDC_UpDownMonthlyMonth1);
    SpinEditMonthlyMonth2.Attach(d, IDC_SpinEditMonthlyMonth2, IDC_UpDownMonthlyMonth2);
    ComboBoxMonthlyInstance.Attach(d, IDC_ComboBoxMonthlyInstance);
    ComboBoxMonthlyWeekMask.Attach(d, IDC_ComboBoxMonthlyWeekMask);
    RadioButtonYearlyEvery.Attach(d, IDC_RadioButtonYearlyEvery);
    RadioButtonYearlyNth.Attach(d, IDC_RadioButtonYearlyNth);
    ComboBoxYearlyMonthNum1.Attach(d, IDC_ComboBoxYearlyMonthNum1);
    ComboBoxYearlyWeekNum.Attach(d, IDC_ComboBoxYearlyWeekNum);
    ComboBoxYearlyWeekMask.Attach(d, IDC_ComboBoxYearlyWeekMask);
    ComboBoxYearlyMonthNum2.Attach(d, IDC_ComboBoxYearlyMonthNum2);
    SpinEditYearlyDayNum.Attach(d, IDC_SpinEditYearlyDayNum, IDC_UpDownYearlyDayNum);
    DateTimePickerOnce.Attach(d, IDC_DateTimePickerOnce);
    btnGetToday.Attach(d, IDC_btnGetToday);
    DateTimePickerPatternStartDate.Attach(d, IDC_DateTimePickerPatternStartDate);
    DateTimePickerPatternEndDate.Attach(d, IDC_DateTimePickerPatternEndDate);
    RadioButtonNoEndDate.Attach(d, IDC_RadioButtonNoEndDate);
    RadioButtonEndDate.Attach(d, IDC_RadioButtonEndDate);

    // Each spin edit takes the same range that the state's functions clamp to, so the control and
    // the record agree.
    SpinEditDailyDay.SetRange(kDailyDayRange.Min, kDailyDayRange.Max);
    SpinEditWeeklyTaskInterval.SetRange(kWeeklyIntervalRange.Min, kWeeklyIntervalRange.Max);
    SpinEditMonthlyDayNum1.SetRange(kMonthDayRange.Min, kMonthDayRange.Max);
    SpinEditMonthlyMonth1.SetRange(kMonthIntervalRange.Min, kMonthIntervalRange.Max);
    SpinEditMonthlyMonth2.SetRange(kMonthIntervalRange.Min, kMonthIntervalRange.Max);
    SpinEditYearlyDayNum.SetRange(kMonthDayRange.Min, kMonthDayRange.Max);

    // Only Sunday and Saturday lose their theme, the two boxes WeekendBoxColor paints red.
    DropTheme(CheckBoxWeekly[0].Handle());
    DropTheme(CheckBoxWeekly[6].Handle());

    // The tooltip window is owned by the page. If it can't be created, m_hints stays null and
    // AddHint adds nothing.
    m_hints = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, d,
                                nullptr, ::GetModuleHandleA(nullptr), nullptr);
    AddHint(DateTimePickerOnce.Handle(), kHintStart);
    AddHint(DateTimePickerPatternStartDate.Handle(), kHintStart);
    AddHint(RadioButtonNoEndDate.Handle(), kHintNoEndDate);
    AddHint(RadioButtonEndDate.Handle(), kHintEndDate);
    AddHint(DateTimePickerPatternEndDate.Handle(), kHintEndDatePicker);
}

// Item indexes follow the order of kInstanceList, kWeekdayList and kMonthList, so the index held
// in the state is the position in the list. Clearing first means a second call does not add the
// items twice.
void TRecurrencePage::FillLists() {
    auto fill = [](forms::TComboBox& box, const auto& items) {
        box.Clear();
        for (const char* item : items) box.AddItem(item);
        ::SendMessageA(box.Handle(), CB_SETMINVISIBLE, kListVisibleItems, 0);
    };
    fill(ComboBoxMonthlyInstance, kInstanceList);
    fill(ComboBoxYearlyWeekNum, kInstanceList);
    fill(ComboBoxMonthlyWeekMask, kWeekdayList);
    fill(ComboBoxYearlyWeekMask, kWeekdayList);
    fill(ComboBoxYearlyMonthNum1, kMonthList);
    fill(ComboBoxYearlyMonthNum2, kMonthList);
}

// TTF_IDISHWND makes uId the control's own window. TTF_SUBCLASS lets the tooltip watch that
// control's mouse messages itself, so the page relays nothing.
void TRecurrencePage::AddHint(HWND Control, const char* Text) {
    if (!m_hints || !Control) return;
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = Handle();
    info.uId = reinterpret_cast<UINT_PTR>(Control);
    info.lpszText = const_cast<char*>(Text);
    ::SendMessageA(m_hints, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

// Maps each listed control's window to its tag. Clearing first keeps handles from an earlier
// dialog out of the map.
void TRecurrencePage::AssignPatternTags() {
    m_tags.clear();
    for (const TTagOfControl& entry : kPatternTags) m_tags[Item(entry.Id)] = entry.Tag;
}

// A window with no tag reads as 0, which matches no pattern radio button or line control in the
// state's functions.
int TRecurrencePage::Tag(HWND Control) const {
    auto found = m_tags.find(Control);
    return found == m_tags.end() ? 0 : found->second;
}

// Controls are picked by window class, not by kPatternTags, so each radio button, combo box and
// up-down on the page gets a handler, those of the range group included. The handler passes the
// control's window on, and the state's functions decide by its tag.
void TRecurrencePage::HookPatternEvents() {
    for (HWND child : Children(Handle())) {
        const int id = ::GetDlgCtrlID(child);
        const std::string kind = ClassOf(child);
        if (IsRadioButton(child)) {
            OnCommand(id, [this, child](int code) {
                if (code == BN_CLICKED) PatternRadioClick(child);
            });
        } else if (kind == WC_COMBOBOXA) {
            OnCommand(id, [this, child](int code) {
                if (code == CBN_SELCHANGE) PatternComboChange(child);
            });
        } else if (kind == UPDOWN_CLASSA) {
            // A spin edit: its edit gains the focus by mouse or Tab, and by its arrow buttons,
            // which hand the focus to the edit as they change it.
            HWND edit = reinterpret_cast<HWND>(::SendMessageA(child, UDM_GETBUDDY, 0, 0));
            // An up-down without a buddy has no edit to watch.
            if (!edit) continue;
            OnCommand(::GetDlgCtrlID(edit), [this, edit](int code) {
                if (code == EN_SETFOCUS) PatternSpinEnter(edit);
                if (code == EN_KILLFOCUS) {
                    // Leaving a spin edit clamps what was typed into its range.
                    for (forms::TSpinEdit* spin :
                         {&SpinEditDailyDay, &SpinEditWeeklyTaskInterval, &SpinEditMonthlyDayNum1,
                          &SpinEditMonthlyMonth1, &SpinEditMonthlyMonth2, &SpinEditYearlyDayNum})
                        if (spin->Handle() == edit) spin->Clamp();
                }
            });
            // Moving the focus into the edit first raises EN_SETFOCUS. A click on an arrow
            // therefore selects the spin's line just as a click in the edit does.
            OnNotify(id, UDN_DELTAPOS, [edit](NMHDR&) {
                if (::GetFocus() != edit) ::SetFocus(edit);
                return 0;  // the change goes ahead
            });
        }
    }
}

// The sender counts as clicked by the user only when it holds the focus, as a button clicked by
// mouse or keyboard does. A click raised while the focus is elsewhere counts as the program's.
bool TRecurrencePage::IsUserClick(HWND Sender) const {
    return Sender && ::GetFocus() == Sender;
}

void TRecurrencePage::PatternRadioClick(HWND Sender) {
    // The page's radio buttons leave the selection to the page: a click selects the button in
    // its group, whoever clicked, and one on the selected button does nothing at all. The
    // pattern's own handling is for the user's clicks only.
    ReadControls();
    // SelectRadioButton returns false for a button already selected, so the pattern's click
    // handling runs only on a real change of selection.
    if (SelectRadioButton(m_state, Tag(Sender)))
        ::PatternRadioClick(m_state, Tag(Sender), IsUserClick(Sender));
    ShowState();
}

void TRecurrencePage::PatternSpinEnter(HWND Sender) {
    // Every handler below follows the same order: read the controls into m_state, change the
    // state, then show it. Skipping the read would let ShowState overwrite what the user typed
    // with an older value.
    ReadControls();
    PatternLineControlUsed(m_state, Tag(Sender));
    ShowState();
}

void TRecurrencePage::PatternComboChange(HWND Sender) {
    ReadControls();
    PatternLineControlUsed(m_state, Tag(Sender));
    ShowState();
}

void TRecurrencePage::SelectPatternOption(int Type) {
    ReadControls();
    ::SelectPatternOption(m_state, Type);
    ShowState();
}

void TRecurrencePage::SetWeekBoxes(int Mask) {
    ReadControls();
    ::SetWeekBoxes(m_state, Mask);
    ShowState();
}

void TRecurrencePage::CheckTodayBox(TDateTime Date) {
    ReadControls();
    ::CheckTodayBox(m_state, Date);
    ShowState();
}

// Writes to the picker directly; m_state takes the date at the next ReadControls.
void TRecurrencePage::ActionGetTodayExecute() {
    DateTimePickerOnce.SetDateTime(Date());
}

void TRecurrencePage::DateTimePickerPatternEndDateChange() {
    // Only the user's change counts, made while the page can be seen.
    if (m_showingState || !::IsWindowVisible(Handle())) return;
    ReadControls();
    // Choosing an end date selects "End by".
    m_state.EndBy = true;
    ShowState();
}

// Reads the controls first, so only the date-dependent fields change and the rest of the page
// stays as the user left it.
void TRecurrencePage::SetDateDefaults(TDateTime Today) {
    ReadControls();
    SetRecurrenceDateDefaults(m_state, Today);
    ShowState();
}

// Loading starts from the controls' current values, so any key that LoadRecurrence leaves alone
// keeps what the page showed.
void TRecurrencePage::LoadEvent(const TIniFile& IniFile, const std::string& Section) {
    ReadControls();
    LoadRecurrence(m_state, IniFile, Section);
    ShowState();
}

// Nothing is shown afterwards, because saving leaves the state unchanged.
void TRecurrencePage::SaveEvent(TIniFile& IniFile, const std::string& Section) {
    ReadControls();
    SaveRecurrence(m_state, IniFile, Section);
}

std::string TRecurrencePage::ValidateInput() {
    ReadControls();
    return RecurrenceInputError(m_state);
}

// Not const, because it reads the controls before returning the record.
TRecurrencePageState TRecurrencePage::State() {
    ReadControls();
    return m_state;
}

// Replaces the whole record without reading the controls first, so edits that have not yet been
// read are dropped.
void TRecurrencePage::SetState(const TRecurrencePageState& State) {
    m_state = State;
    ShowState();
}

// Radio buttons are not read: which pattern, line, end and page are selected, and whether the
// range shows, change only through the handlers, so m_state already holds them. Before the dialog
// exists this returns without change.
void TRecurrencePage::ReadControls() {
    if (!Handle()) return;
    TRecurrencePageState& s = m_state;
    s.SpinEditDailyDay = SpinEditDailyDay.Value();
    s.SpinEditWeeklyTaskInterval = SpinEditWeeklyTaskInterval.Value();
    for (int day = 0; day < 7; ++day) s.CheckBoxWeekly[day] = CheckBoxWeekly[day].Checked();
    s.SpinEditMonthlyDayNum1 = SpinEditMonthlyDayNum1.Value();
    s.SpinEditMonthlyMonth1 = SpinEditMonthlyMonth1.Value();
    s.ComboBoxMonthlyInstance = ComboBoxMonthlyInstance.ItemIndex();
    s.ComboBoxMonthlyWeekMask = ComboBoxMonthlyWeekMask.ItemIndex();
    s.SpinEditMonthlyMonth2 = SpinEditMonthlyMonth2.Value();
    s.ComboBoxYearlyMonthNum1 = ComboBoxYearlyMonthNum1.ItemIndex();
    s.SpinEditYearlyDayNum = SpinEditYearlyDayNum.Value();
    s.ComboBoxYearlyWeekNum = ComboBoxYearlyWeekNum.ItemIndex();
    s.ComboBoxYearlyWeekMask = ComboBoxYearlyWeekMask.ItemIndex();
    s.ComboBoxYearlyMonthNum2 = ComboBoxYearlyMonthNum2.ItemIndex();
    s.DateTimePickerOnce = DateTimePickerOnce.DateTime();
    s.DateTimePickerPatternStartDate = DateTimePickerPatternStartDate.DateTime();
    s.DateTimePickerPatternEndDate = DateTimePickerPatternEndDate.DateTime();
}

void TRecurrencePage::ShowState() {
    if (!Handle()) return;
    // Set while the controls are written, so that the end date picker's change, raised by SetDate,
    // is not taken for the user's.
    m_showingState = true;
    const TRecurrencePageState& s = m_state;
    // The weekly task button is always selected, because the weekly page has only one line.
    const std::pair<forms::TRadioButton*, bool> radios[] = {
        {&RadioButtonOnce, s.Pattern == TPatternPage::Once},
        {&RadioButtonDaily, s.Pattern == TPatternPage::Daily},
        {&RadioButtonWeekly, s.Pattern == TPatternPage::Weekly},
        {&RadioButtonMonthly, s.Pattern == TPatternPage::Monthly},
        {&RadioButtonYearly, s.Pattern == TPatternPage::Yearly},
        {&RadioButtonDailyEveryDays, !s.DailyEveryWeekday},
        {&RadioButtonDailyEveryWeekday, s.DailyEveryWeekday},
        {&RadioButtonWeeklyTask, true},
        {&RadioButtonMonthlyDay, !s.MonthlyNth},
        {&RadioButtonMonthlyNth, s.MonthlyNth},
        {&RadioButtonYearlyEvery, !s.YearlyNth},
        {&RadioButtonYearlyNth, s.YearlyNth},
        {&RadioButtonNoEndDate, !s.EndBy},
        {&RadioButtonEndDate, s.EndBy},
    };
    for (const auto& radio : radios) SetChecked(*radio.first, radio.second);

    SetSpinValue(SpinEditDailyDay, s.SpinEditDailyDay);
    SetSpinValue(SpinEditWeeklyTaskInterval, s.SpinEditWeeklyTaskInterval);
    for (int day = 0; day < 7; ++day) SetChecked(CheckBoxWeekly[day], s.CheckBoxWeekly[day]);
    SetSpinValue(SpinEditMonthlyDayNum1, s.SpinEditMonthlyDayNum1);
    SetSpinValue(SpinEditMonthlyMonth1, s.SpinEditMonthlyMonth1);
    SetItemIndex(ComboBoxMonthlyInstance, s.ComboBoxMonthlyInstance);
    SetItemIndex(ComboBoxMonthlyWeekMask, s.ComboBoxMonthlyWeekMask);
    SetSpinValue(SpinEditMonthlyMonth2, s.SpinEditMonthlyMonth2);
    SetItemIndex(ComboBoxYearlyMonthNum1, s.ComboBoxYearlyMonthNum1);
    SetSpinValue(SpinEditYearlyDayNum, s.SpinEditYearlyDayNum);
    SetItemIndex(ComboBoxYearlyWeekNum, s.ComboBoxYearlyWeekNum);
    SetItemIndex(ComboBoxYearlyWeekMask, s.ComboBoxYearlyWeekMask);
    SetItemIndex(ComboBoxYearlyMonthNum2, s.ComboBoxYearlyMonthNum2);
    SetDate(DateTimePickerOnce, s.DateTimePickerOnce);
    SetDate(DateTimePickerPatternStartDate, s.DateTimePickerPatternStartDate);
    SetDate(DateTimePickerPatternEndDate, s.DateTimePickerPatternEndDate);

    // The notebook shows one page; the range group shows or hides as a whole.
    const int page = kPageIds[static_cast<int>(s.PageShowing)];
    for (HWND child : Children(Handle())) {
        // For example, 4312 / 100 * 100 = 4300 puts the monthly week-mask box on the monthly page,
        // and 4011 gives 4000, which falls outside every page and is skipped.
        const int hundred = ::GetDlgCtrlID(child) / 100 * 100;
        bool show;
        if (hundred == kRangeIds)
            show = s.RangeVisible;
        else if (hundred >= kPageIds[0] && hundred <= kPageIds[4])
            show = hundred == page;
        else
            continue;
        // Reads WS_VISIBLE from the style rather than calling IsWindowVisible. IsWindowVisible is
        // false for every control while the page itself is hidden.
        const bool shown = (::GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE) != 0;
        // SW_SHOWNA shows the control without activating it, so showing a page does not move
        // activation.
        if (shown != show) ::ShowWindow(child, show ? SW_SHOWNA : SW_HIDE);
    }
    m_showingState = false;
}

// Answers WM_CTLCOLORSTATIC for the two unthemed weekend boxes with red text on a transparent
// background. Returning 0 leaves every other control to the default colours.
LRESULT TRecurrencePage::WeekendBoxColor(WPARAM Dc, LPARAM Control) {
    HWND control = reinterpret_cast<HWND>(Control);
    if (control != CheckBoxWeekly[0].Handle() && control != CheckBoxWeekly[6].Handle())
        return 0;  // the default colours
    HDC dc = reinterpret_cast<HDC>(Dc);
    ::SetTextColor(dc, kWeekendColor);
    ::SetBkMode(dc, TRANSPARENT);
    // The null stock brush paints no background, so the parent shows through behind the red
    // caption.
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
}
