// The quick-timer dialog's window.
#include "desktop/QuickTimerFormWin32.h"

#include <cmath>

#include "desktop/QuickTimerForm.h"
#include "desktop/VesperonRes.h"

namespace {
// The preset of the minutes box, and the offset of the first "at" time from now.
constexpr int kDefaultMinutes = 30;
}

TFrmQuickTimer::TFrmQuickTimer() : forms::TDialog(IDD_FrmQuickTimer) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) -> LRESULT {
        FormCreate();
        return FALSE;  // the focus is on the minutes, set by FormCreate
    });
    OnCommand(IDOK, [this](int) { OKClick(); });
    OnCommand(IDCANCEL, [this](int) { EndModal(IDCANCEL); });
    OnMessage(WM_CLOSE, [this](forms::TMessage&) -> LRESULT {
        EndModal(IDCANCEL);
        return 0;
    });
    // The two radio buttons stand in groups of their own (the labels between them start
    // groups): each clears the other. Typing minutes chooses "in", changing the time "at".
    OnCommand(IDC_QuickInMinutes, [this](int code) {
        if (code == BN_CLICKED) ChooseInMinutes(true);
    });
    OnCommand(IDC_QuickAtTime, [this](int code) {
        if (code == BN_CLICKED) ChooseInMinutes(false);
    });
    OnCommand(IDC_QuickMinutes, [this](int code) {
        // Only a change made while the minutes box has the focus switches to "in"; text changed by
        // code while the focus is elsewhere leaves the choice alone.
        if (code == EN_CHANGE && ::GetFocus() == SpinMinutes.Handle()) ChooseInMinutes(true);
    });
    // Any notification from the combo box refreshes the summary, not only a change of selection.
    OnCommand(IDC_QuickBehavior, [this](int) { UpdateSummary(); });
    OnNotify(IDC_QuickTime, DTN_DATETIMECHANGE, [this](NMHDR&) -> LRESULT {
        ChooseInMinutes(false);
        return 0;
    });
    // Each tick of TimerSummary redraws the summary, so "in N min" counts down while the dialog
    // stays open.
    TimerSummary.OnTimer = [this] { UpdateSummary(); };
}

void TFrmQuickTimer::FormCreate() {
    HWND h = Handle();
    ComboBehavior.Attach(h, IDC_QuickBehavior);
    RadioInMinutes.Attach(h, IDC_QuickInMinutes);
    RadioAtTime.Attach(h, IDC_QuickAtTime);
    SpinMinutes.Attach(h, IDC_QuickMinutes, IDC_QuickMinutesUpDown);
    SpinCountdown.Attach(h, IDC_QuickCountdown, IDC_QuickCountdownUpDown);
    PickerTime.Attach(h, IDC_QuickTime);
    CheckEnableAbort.Attach(h, IDC_QuickEnableAbort);
    LabelSummary.Attach(h, IDC_QuickSummary);

    // The item index is used as the action value here and in ChosenTimer, so the list must stay in
    // action order starting at sbDoNothing.
    for (int i = sbDoNothing; i <= sbSuspend; ++i) ComboBehavior.AddItem(GetBehaviorName(i));
    ComboBehavior.SetItemIndex(LoadQuickTimerBehavior());
    SpinMinutes.SetRange(1, kQuickTimerMinutesMax);
    SpinMinutes.SetValue(kDefaultMinutes);
    SpinCountdown.SetRange(0, kQuickTimerCountdownMax);
    SpinCountdown.SetValue(30);
    CheckEnableAbort.SetChecked(true);
    RadioInMinutes.SetChecked(true);
    const TDateTime now = os::Current().Now();
    // "at" is a time of day to the minute, shown as the user writes short times.
    PickerTime.SetFormat(FormatSettings().ShortTimeFormat);
    // Now plus the default minutes, cut to the whole minute: 14:12:40 plus 30 minutes shows 14:42.
    PickerTime.SetDateTime(std::floor((now + kDefaultMinutes / 1440.0) * 1440.0) / 1440.0);
    UpdateSummary();
    TimerSummary.SetEnabled(true);
    SpinMinutes.SetFocus();
    ::SendMessageA(SpinMinutes.Handle(), EM_SETSEL, 0, -1);
}

TQuickTimer TFrmQuickTimer::ChosenTimer() {
    TQuickTimer timer;
    const int behavior = ComboBehavior.ItemIndex();
    // No selection (-1) falls back to Power Off Safely.
    timer.iBehavior = behavior < 0 ? sbPowerOffSafely : behavior;
    // The picker's value is cut to the minute; the 1e-6 keeps floating error from losing one:
    // 862.9999999 minutes becomes 863, not 862.
    const TDateTime at = std::floor(PickerTime.DateTime() * 1440.0 + 1e-6) / 1440.0;
    timer.dtRunAt =
        QuickTimerMoment(RadioInMinutes.Checked(), SpinMinutes.Value(), at, os::Current().Now());
    // Whole seconds: the event file keeps the time of day to the second.
    timer.dtRunAt = std::round(timer.dtRunAt * 86400.0) / 86400.0;
    timer.iCountDownTime = SpinCountdown.Value();
    timer.bEnableAbort = CheckEnableAbort.Checked();
    return timer;
}

void TFrmQuickTimer::ChooseInMinutes(bool InMinutes) {
    RadioInMinutes.SetChecked(InMinutes);
    RadioAtTime.SetChecked(!InMinutes);
    UpdateSummary();
}

void TFrmQuickTimer::UpdateSummary() {
    // Returns while the controls aren't attached yet, when notifications can arrive before
    // FormCreate has run.
    if (!LabelSummary.Handle()) return;
    const TQuickTimer timer = ChosenTimer();
    const std::string text = QuickTimerSummary(timer.iBehavior, timer.dtRunAt, os::Current().Now());
    // Writes the label only when its text changed, so the once-a-second refresh leaves an
    // unchanged label alone.
    if (LabelSummary.Text() != text) LabelSummary.SetText(text);
}

void TFrmQuickTimer::OKClick() {
    // The spin values are clamped before ChosenTimer reads them.
    SpinMinutes.Clamp();
    SpinCountdown.Clamp();
    // The refresh is stopped before Timer is fixed, so no tick updates the summary after OK.
    TimerSummary.SetEnabled(false);
    Timer = ChosenTimer();
    SaveQuickTimerBehavior(Timer.iBehavior);
    EndModal(IDOK);
}
