#pragma once
// The countdown dialog: modeless, created once with the main window as owner and shown again for
// each due event. It reads the event, opens its ToDo items, counts its countdown down in its
// caption and takes its power action at zero, unless Abort is pressed first. An event that falls
// due during a count waits and is counted after it. Every count ends in EndCount.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/CountdownForm.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/IniFile.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TFrmCountdown : public forms::TDialog {
  public:
    TFrmCountdown();
    ~TFrmCountdown() override;

    // Creates the dialog hidden (FormCreate); false when it can't be created.
    bool Create(HWND Owner);
    // Starts a count for SectionName, or, while a count runs, queues it to be counted after the
    // counts before it (SectionName then names the running count again).
    void Show();
    // Whether a count runs, and how many announced events wait behind it.
    bool Counting() const { return m_queue.Counting(); }
    std::size_t Waiting() const { return m_queue.Waiting(); }
    // Ends the running count through Abort (EndCount) when its event allows Abort; true when a
    // count was aborted.
    bool AbortIfAllowed();
    // Ends the running count as Abort does when it is a quick timer's; true when it did.
    bool CancelQuickTimerCount();

    std::string SectionName;
    // Set before Show: the count is an extra run asked for now (VesperonCmd /run), which leaves
    // the record of the event's scheduled occurrences alone and is not stretched to its start.
    bool RunNow = false;
    // Runs when the count deleted a quick timer or created one (Postpone: Created is its section,
    // in the file before the postponed count ends).
    std::function<void(const std::string& Created)> OnQuickTimersChanged;
    // Runs when a count has ended (or an announced event was not counted), before the next one
    // waiting is counted.
    std::function<void()> OnCountEnded;

    // Read by tests.
    bool AllowClose = false;
    int CountdownSeconds = 0;
    // Set when the computer shuts down or restarts (not a log-off): the counts that end with the
    // program are over, not left to be taken over.
    bool SystemShutsDown = false;
    TRecNextActionToActivate EventRecord;
    forms::TMemo MemoHistory;
    forms::TButton BitBtnAbort;
    forms::TButton BitBtnPostpone;
    forms::TComboBox ComboPostpone;
    forms::TTimer TimerDoActions{*this, 500};
    forms::TTimer TimerToDo{*this, 10};

  private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void BitBtnAbortClick();
    void BitBtnPostponeClick();
    // A quick timer is over once its count ends: its section goes from the event file.
    void DeleteQuickTimerOfCount();
    // Postpone: writes the quick timer PostponeMinutes from now with this count's action (its
    // section in m_postponedTo); false, logged, when it can't be written.
    bool SetPostponedTimer();
    // A Postpone whose timer can't be written: the count goes on, the dialog says so, and
    // Postpone is off until the next count.
    void ShowPostponeFailed();
    // Deletes the timer a Postpone wrote for an occurrence that turned out done already.
    void DeletePostponedTimer();
    int PostponeMinutes = 10;
    std::string m_postponedTo;
    // The day the other program recorded the occurrence done when Postpone was pressed; 0: not.
    TDateTime m_doneElsewhere = 0;
    void TimerDoActionsTimer();
    void TimerToDoTimer();
    LRESULT WMQueryEndSession();
    void AddHistory(const std::string& Text);
    // Writes the lines of the count that ends now to the event log, as one entry.
    void LogCountHistory();
    // The one end of every count: the occurrence recorded (done, or left begun when cut short),
    // the action taken when due, the history logged, then the next waiting event counted or the
    // dialog hidden. A cut-short count starts no other.
    void EndCount(TCountEnd End);
    // Ends the running count's occurrence (EndOccurrenceCount) unless the count is an extra run;
    // its answer, true for an extra run.
    bool EndOccurrence(bool Done, TDateTime* DoneDay = nullptr);
    // Counts the next waiting event, or hides the dialog when none waits.
    void CountNext();
    // Escape and Alt+F4: an Abort while a count runs and Abort is allowed, nothing else then.
    void CloseRequest();
    void CloseDialog();

    forms::TControl Label1;
    std::string m_labelText;  // Label1's usual text
    forms::TControl Image1;
    std::unique_ptr<TIniFile> IniFile;
    std::vector<std::string> m_toDo;
    TDateTime StartedAt = 0;
    std::vector<std::string> m_history;  // the lines of MemoHistory
    std::size_t m_countStart = 0;        // the first history line of the running count
    bool m_counting = false;
    bool m_toDoOpened = false;  // an earlier count of the running one's occurrence opened its items
    TCountdownQueue m_queue;
};
