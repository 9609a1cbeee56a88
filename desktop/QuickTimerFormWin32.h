#pragma once
// The quick-timer dialog: a modal dialog of one row each for the power action, "in N minutes"
// or "at a time", and the countdown with Abort; it says what will happen before OK is pressed.
// OK fills Timer; Escape and Cancel leave it unset.

#include <windows.h>

#include "engine/ShutdownEventUnit.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TFrmQuickTimer : public forms::TDialog {
  public:
    TFrmQuickTimer();

    // IDOK when the user chose a timer (then in Timer), IDCANCEL when not.
    INT_PTR ShowModal(HWND Owner) { return forms::TDialog::ShowModal(Owner); }

    // OK keeps the chosen action, which the next dialog preselects (LoadQuickTimerBehavior).
    TQuickTimer Timer;

    forms::TComboBox ComboBehavior;
    forms::TRadioButton RadioInMinutes, RadioAtTime;
    forms::TSpinEdit SpinMinutes, SpinCountdown;
    forms::TDateTimePicker PickerTime;
    forms::TCheckBox CheckEnableAbort;
    forms::TControl LabelSummary;
    forms::TTimer TimerSummary{*this, 1000};

  private:
    void FormCreate();
    void ChooseInMinutes(bool InMinutes);
    void UpdateSummary();
    TQuickTimer ChosenTimer();
    void OKClick();
};
