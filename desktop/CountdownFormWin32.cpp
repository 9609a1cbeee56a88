#include "desktop/CountdownFormWin32.h"

#include <cmath>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "desktop/CountdownForm.h"
#include "desktop/VesperonEntryForm.h"
#include "desktop/VesperonRes.h"
#include "platform/forms/Application.h"

namespace {
constexpr const char* kUnit = "TFrmCountdown";

std::string CarriedOutAlreadyText(const std::string& Section, TDateTime DoneDay) {
    return "The shutdown event " + Section + " was carried out for " + DateToStr(DoneDay) +
           " already: its action is not taken again.";
}
}  // namespace

TFrmCountdown::TFrmCountdown() : forms::TDialog(IDD_FrmCountdown) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) {
        FormCreate();
        return FALSE;
    });
    OnCommand(IDC_BitBtnAbort, [this](int code) {
        if (code == BN_CLICKED) BitBtnAbortClick();
    });
    OnCommand(IDC_BitBtnPostpone, [this](int code) {
        if (code == BN_CLICKED) BitBtnPostponeClick();
    });
    // The close box is absent; Escape, Enter and Alt+F4 arrive as these commands or WM_CLOSE.
    OnCommand(IDCANCEL, [this](int) { CloseRequest(); });
    OnCommand(IDOK, [](int) {});
    OnMessage(WM_CLOSE, [this](forms::TMessage&) {
        CloseRequest();
        return 0;
    });
    OnMessage(WM_QUERYENDSESSION, [this](forms::TMessage&) { return WMQueryEndSession(); });
    OnMessage(WM_DESTROY, [this](forms::TMessage&) {
        FormDestroy();
        return 0;
    });
    TimerDoActions.OnTimer = [this] { TimerDoActionsTimer(); };
    TimerToDo.OnTimer = [this] { TimerToDoTimer(); };
    EventRecord.slToDo = &m_toDo;
}

TFrmCountdown::~TFrmCountdown() {
    Destroy();
}

bool TFrmCountdown::Create(HWND Owner) {
    return CreateModeless(Owner);
}

void TFrmCountdown::FormCreate() {
    AllowClose = false;
    Label1.Attach(Handle(), IDC_Label1);
    Image1.Attach(Handle(), IDC_Image1);
    MemoHistory.Attach(Handle(), IDC_MemoHistory);
    BitBtnAbort.Attach(Handle(), IDC_BitBtnAbort);
    BitBtnPostpone.Attach(Handle(), IDC_BitBtnPostpone);
    ComboPostpone.Attach(Handle(), IDC_ComboPostpone);
    for (int minutes : kPostponeMinutes) ComboPostpone.AddItem(PostponeItemText(minutes));
    m_labelText = Label1.Text();
    MemoHistory.Clear();
    m_history.clear();
    HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_VESPERON));
    if (!icon) icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    ::SendMessageA(Image1.Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    IniFile = std::make_unique<TIniFile>(GetEventFilePath());
}

void TFrmCountdown::Show() {
    if (!Handle()) return;
    const std::string announced = SectionName;
    const bool runNow = RunNow;
    RunNow = false;
    if (!m_queue.Add(announced, runNow)) {
        // The running count completes the event it loaded; this one is counted after it.
        SectionName = m_queue.Current();
        AddHistory("The shutdown event " + announced +
                   " is due too: it is counted down after this one.");
        return;
    }
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    FormShow();
}

void TFrmCountdown::FormShow() {
    StartedAt = os::Current().Now();
    AllowClose = false;
    Label1.SetText(m_labelText);
    ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(Handle());
    try {
        // The file is read again: the event may have changed since it was armed.
        IniFile = std::make_unique<TIniFile>(GetEventFilePath());
        // An event file that can't be read holds no settings to count with: the occurrence
        // stays begun, for a later scan of either program.
        if (IniFile->LoadStatus() == TIniLoad::Unreadable) {
            WriteLog("The shutdown event " + SectionName +
                     " is not counted down: the event file can't be read: " + IniFile->LoadError());
            EndOccurrence(false);
            CountNext();
            return;
        }
        // An event deleted or disabled while it was due or waiting is not carried out; the
        // defaults of a missing section would log the user off. A run asked for now runs a
        // disabled event too, as it does without the desktop program.
        if (!IniFile->SectionExists(SectionName) ||
            (!m_queue.CurrentRunsNow() &&
             !IniFile->ReadBool(SectionName, "EnableThisEvent", true))) {
            WriteLog("The shutdown event " + SectionName +
                     " was deleted or disabled before its countdown: it is not carried out.");
            EndOccurrence(true);
            CountNext();
            return;
        }
        CopySectionToRecord(*IniFile, SectionName, EventRecord);
        // A count taken over from one cut short does not open the items that one opened. A run
        // now (VesperonCmd /run) is none of the scheduled occurrences: it opens its items, and
        // leaves the record of the scheduled ones alone.
        m_toDoOpened =
            !m_toDo.empty() && !m_queue.CurrentRunsNow() && AreCountToDoItemsOpened(SectionName);
    } catch (const std::exception& e) {
        // Nothing can be counted for an event that can't be read: no power action, and the
        // dialog goes away rather than stay on screen refusing to close.
        WriteLog("The shutdown event " + SectionName +
                 " could not be read, it is not carried out: " + e.what());
        SendDebugAgentMsg(kUnit, kTraceLevel, "Can not read " + SectionName + ": " + e.what());
        // Its occurrence is over all the same: neither program tries it again today.
        EndOccurrence(true);
        CountNext();
        return;
    }
    CountdownSeconds = CountdownSecondsFor(EventRecord, StartedAt, m_queue.CurrentRunsNow());
    m_countStart = m_history.size();
    m_counting = true;
    TimerDoActions.SetInterval(500);
    TimerToDo.SetInterval(10);
    TimerDoActions.SetEnabled(true);
    TimerToDo.SetEnabled(true);
    BitBtnAbort.SetEnabled(EventRecord.bEnableAbort);
    // Postpone ends the count as Abort does: only where Abort is allowed, and only for an
    // account that may write the postponed timer into the event file.
    const bool postpone = EventRecord.bEnableAbort && MayChangeEvents(GetEventFilePath());
    BitBtnPostpone.SetEnabled(postpone);
    ComboPostpone.SetEnabled(postpone);
    ComboPostpone.SetItemIndex(kPostponeDefaultIndex);
}

void TFrmCountdown::TimerToDoTimer() {
    TimerToDo.SetEnabled(false);
    std::string text;
    if (m_toDoOpened) {
        // The alarm still sounds.
        std::vector<std::string> none;
        TRecNextActionToActivate alarm = EventRecord;
        alarm.slToDo = &none;
        ExecuteToDoList(alarm, text);
        text =
            "The application(s) or service(s) of this event were started by its earlier "
            "countdown: they are not started again.";
    } else {
        ExecuteToDoList(EventRecord, text);
        if (!m_toDo.empty() && !m_queue.CurrentRunsNow())
            MarkCountToDoItemsOpened(m_queue.Current());
    }
    AddHistory(text);
    AddHistory(CountdownPlanText(EventRecord.strFLDBehavior, CountdownSeconds));
}

void TFrmCountdown::TimerDoActionsTimer() {
    TCountdownTick tick = CountdownTick(CountdownSeconds, StartedAt, os::Current().Now());
    SetCaption(tick.Caption);
    SendDebugAgentMsg(kUnit, kTraceLevel, tick.Caption);
    if (tick.Act) EndCount(TCountEnd::Action);
}

void TFrmCountdown::BitBtnAbortClick() {
    if (m_queue.Counting()) EndCount(TCountEnd::Abort);
}

void TFrmCountdown::EndCount(TCountEnd End) {
    TimerDoActions.SetEnabled(false);
    // The ToDo items always open before the action; an ended count opens none any more.
    if (End == TCountEnd::Action && TimerToDo.Enabled()) TimerToDoTimer();
    TimerToDo.SetEnabled(false);
    const std::string section = m_queue.Current();
    TDateTime doneDay = 0;
    const bool recorded = EndOccurrence(IsCountEndDone(End), &doneDay);
    // A quick timer's count that is over takes its section with it, before the computer may go
    // off; one cut short stays for the program that takes over.
    if (IsCountEndDone(End)) DeleteQuickTimerOfCount();
    switch (End) {
        case TCountEnd::Action:
            if (recorded) {
                std::string text;
                ExecuteEventAction(EventRecord, text);
                AddHistory(text);
            } else {
                AddHistory(CarriedOutAlreadyText(section, doneDay));
            }
            break;
        case TCountEnd::Abort:
            AddHistory(GetUserNameString() + " has aborted the shutdown action.");
            break;
        case TCountEnd::Postpone:
            if (recorded && !m_postponedTo.empty()) {
                AddHistory(PostponeHistoryText(GetUserNameString(), PostponeMinutes));
            } else {
                // The other program carried the occurrence out meanwhile: no timer takes its
                // action again.
                DeletePostponedTimer();
                AddHistory(CarriedOutAlreadyText(section, recorded ? m_doneElsewhere : doneDay));
            }
            break;
        case TCountEnd::CutShort:
            AddHistory("The countdown of " + section + " is cut short: its action is left to " +
                       "the program that takes over.");
            break;
        case TCountEnd::SystemEnd:
            AddHistory("The computer shuts down during the countdown of " + section +
                       ": it is not carried out again.");
            break;
    }
    LogCountHistory();
    if (End == TCountEnd::Postpone && OnQuickTimersChanged) OnQuickTimersChanged(m_postponedTo);
    if (End == TCountEnd::CutShort || End == TCountEnd::SystemEnd) {
        // The events waiting end with it.
        const bool over = End == TCountEnd::SystemEnd;
        for (std::string waiting = m_queue.EndCount(); !waiting.empty();
             waiting = m_queue.EndCount()) {
            EndOccurrence(over);
            WriteLog("The shutdown event " + waiting + " waited for its countdown: " +
                     (over ? std::string("the computer shuts down, it is not carried out again.")
                           : std::string("its action is left to the program that takes over.")));
        }
        // Each line is at the record's end by now; the record is written whole within one short
        // wait for them all.
        if (over) EndKeptDoneOccurrences();
        return;
    }
    CountNext();
}

bool TFrmCountdown::EndOccurrence(bool Done, TDateTime* DoneDay) {
    if (m_queue.CurrentRunsNow()) return true;
    // The session ends: no count waits for the record (see EndCount).
    if (Done && SystemShutsDown) {
        EndOccurrenceCountAtSessionEnd(m_queue.Current());
        return true;
    }
    return EndOccurrenceCount(m_queue.Current(), Done, DoneDay);
}

void TFrmCountdown::CountNext() {
    if (OnCountEnded) OnCountEnded();
    const std::string next = m_queue.EndCount();
    if (!next.empty()) {
        SectionName = next;
        FormShow();
        return;
    }
    AllowClose = true;
    CloseDialog();
}

bool TFrmCountdown::CancelQuickTimerCount() {
    // Cancel quick timer: the user asked for no quick timer to be carried out, Abort or not.
    if (!m_queue.Counting() || !EventRecord.bQuickTimer || !TimerDoActions.Enabled()) return false;
    EndCount(TCountEnd::Abort);
    return true;
}

bool TFrmCountdown::AbortIfAllowed() {
    // As the Abort button: only while the count runs and its event allows Abort.
    if (!m_queue.Counting() || !EventRecord.bEnableAbort || !TimerDoActions.Enabled()) return false;
    EndCount(TCountEnd::Abort);
    return true;
}

void TFrmCountdown::CloseRequest() {
    // Hidden, a count would still take its action.
    if (m_queue.Counting()) {
        AbortIfAllowed();
        return;
    }
    CloseDialog();
}

void TFrmCountdown::BitBtnPostponeClick() {
    if (!m_queue.Counting() || !EventRecord.bEnableAbort || !TimerDoActions.Enabled() ||
        !BitBtnPostpone.Enabled())
        return;
    const int index = ComboPostpone.ItemIndex();
    PostponeMinutes = kPostponeMinutes[index < 0 || index >= 5 ? kPostponeDefaultIndex : index];
    m_postponedTo.clear();
    // An occurrence the other program carried out meanwhile is over: no timer is written for it.
    // An extra run is no occurrence: its postponed timer is written whatever the record says.
    const std::string section = m_queue.Current();
    m_doneElsewhere = m_queue.CurrentRunsNow() ? 0
                                               : DoneDayFor(ReadDoneRecord(GetEventFilePath()),
                                                            section, OccurrenceCountDay(section));
    if (m_doneElsewhere > 0) {
        EndCount(TCountEnd::Postpone);
        return;
    }
    // The count ends only once the postponed timer is in the event file: a timer that can't be
    // written would lose the occurrence. The timer is written before the occurrence is recorded
    // done, so a crash between the two writes may carry the occurrence out after the restart and
    // the timer later too: chosen over losing the event.
    if (SetPostponedTimer())
        EndCount(TCountEnd::Postpone);
    else
        ShowPostponeFailed();
}

bool TFrmCountdown::SetPostponedTimer() {
    const std::string path = GetEventFilePath();
    TQuickTimer timer = PostponedTimer(EventRecord, os::Current().Now(), PostponeMinutes);
    std::string error;
    if (!MayChangeEvents(path))
        error = kEventsChangeRefusedMessage;
    else if (CreateQuickTimer(timer, m_postponedTo, error, path))
        return true;
    WriteLog("The postponed task [" + EventRecord.strFLDTitle + "] can't be set: " + error);
    return false;
}

void TFrmCountdown::ShowPostponeFailed() {
    // Said in the dialog, not in a message box: the count runs on during a box's own loop, and
    // would reach zero behind it.
    AddHistory("The shutdown action can't be postponed: the countdown goes on.");
    Label1.SetText(kPostponeFailedText);
    // Abort or let it run: the choice left for the rest of this count.
    ::SendMessageA(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(BitBtnAbort.Handle()), TRUE);
    BitBtnPostpone.SetEnabled(false);
    ComboPostpone.SetEnabled(false);
}

void TFrmCountdown::DeletePostponedTimer() {
    if (m_postponedTo.empty()) return;
    if (!DeleteQuickTimer(m_postponedTo))
        WriteLog("The postponed task [" + m_postponedTo + "] can't be deleted from " +
                 GetEventFilePath() + ": it takes the action of " + EventRecord.strFLDTitle +
                 " again.");
    m_postponedTo.clear();
}

void TFrmCountdown::DeleteQuickTimerOfCount() {
    if (!EventRecord.bQuickTimer) return;
    DeleteQuickTimer(SectionName);
    if (OnQuickTimersChanged) OnQuickTimersChanged("");
}

void TFrmCountdown::AddHistory(const std::string& Text) {
    std::string line = HistoryLine(Text, os::Current().Now());
    if (line.empty()) return;
    m_history.push_back(line);
    MemoHistory.AddLine(line);
}

void TFrmCountdown::LogCountHistory() {
    if (!m_counting) return;
    m_counting = false;
    std::string entry = JoinHistory(m_history, m_countStart);
    if (!entry.empty()) WriteLog(entry);
}

bool TFrmCountdown::FormCloseQuery() {
    return AllowClose;
}

void TFrmCountdown::CloseDialog() {
    if (FormCloseQuery()) ::ShowWindow(Handle(), SW_HIDE);
}

LRESULT TFrmCountdown::WMQueryEndSession() {
    AllowClose = true;
    return FormCloseQuery() ? TRUE : FALSE;
}

void TFrmCountdown::FormDestroy() {
    // Each count's history reached the log when the count ended; the running count and those
    // waiting are cut short by the end of the program.
    if (m_queue.Counting()) EndCount(SystemShutsDown ? TCountEnd::SystemEnd : TCountEnd::CutShort);
    TimerDoActions.SetEnabled(false);
    TimerToDo.SetEnabled(false);
}
