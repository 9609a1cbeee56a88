#include "desktop/CountdownFormWin32.h"

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "desktop/CountdownForm.h"
#include "desktop/VesperonRes.h"
#include "platform/forms/Application.h"

namespace {
constexpr const char* kUnit = "TFrmCountdown";
}

TFrmCountdown::TFrmCountdown() : forms::TDialog(IDD_FrmCountdown) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) {
        FormCreate();
        return FALSE;
    });
    OnCommand(IDC_BitBtnAbort, [this](int code) {
        if (code == BN_CLICKED) BitBtnAbortClick();
    });
    // The close box is absent; Escape, Enter and Alt+F4 arrive as these commands or WM_CLOSE.
    OnCommand(IDCANCEL, [this](int) { CloseDialog(); });
    OnCommand(IDOK, [](int) {});
    OnMessage(WM_CLOSE, [this](forms::TMessage&) {
        CloseDialog();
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
    MemoHistory.Clear();
    m_history.clear();
    HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_VESPERON));
    if (!icon) icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    ::SendMessageA(Image1.Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    IniFile = std::make_unique<TIniFile>(GetEventFilePath());
}

void TFrmCountdown::Show() {
    if (!Handle()) return;
    if (::IsWindowVisible(Handle())) return;  // the running count completes the event it loaded
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    FormShow();
}

void TFrmCountdown::FormShow() {
    StartedAt = os::Current().Now();
    ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(Handle());
    try {
        // The file is read again: the event may have changed since it was armed.
        IniFile = std::make_unique<TIniFile>(GetEventFilePath());
        CopySectionToRecord(*IniFile, SectionName, EventRecord);
    } catch (const std::exception& e) {
        // Nothing can be counted for an event that can't be read: no power action, and the
        // dialog goes away rather than stay on screen refusing to close.
        WriteLog("The shutdown event " + SectionName +
                 " could not be read, it is not carried out: " + e.what());
        SendDebugAgentMsg(kUnit, kTraceLevel, "Can not read " + SectionName + ": " + e.what());
        AllowClose = true;
        ::ShowWindow(Handle(), SW_HIDE);
        return;
    }
    CountdownSeconds = EventRecord.iCountDownTime;
    m_countStart = m_history.size();
    m_counting = true;
    TimerDoActions.SetInterval(500);
    TimerToDo.SetInterval(10);
    TimerDoActions.SetEnabled(true);
    TimerToDo.SetEnabled(true);
    BitBtnAbort.SetEnabled(EventRecord.bEnableAbort);
}

void TFrmCountdown::TimerToDoTimer() {
    TimerToDo.SetEnabled(false);
    std::string text;
    ExecuteToDoList(EventRecord, text);
    AddHistory(text);
    AddHistory(CountdownPlanText(EventRecord.strFLDBehavior, CountdownSeconds));
}

void TFrmCountdown::TimerDoActionsTimer() {
    TCountdownTick tick = CountdownTick(CountdownSeconds, StartedAt, os::Current().Now());
    SetCaption(tick.Caption);
    SendDebugAgentMsg(kUnit, kTraceLevel, tick.Caption);
    if (!tick.Act) return;
    TimerDoActions.SetEnabled(false);
    if (TimerToDo.Enabled()) TimerToDoTimer();  // the ToDo items always open before the action
    std::string text;
    ExecuteEventAction(EventRecord, text);
    AddHistory(text);
    LogCountHistory();
    AllowClose = true;
    CloseDialog();
}

void TFrmCountdown::BitBtnAbortClick() {
    AllowClose = true;
    TimerDoActions.SetEnabled(false);
    TimerToDo.SetEnabled(false);
    AddHistory(GetUserNameString() + " has aborted the shutdown action.");
    LogCountHistory();
    CloseDialog();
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
    // Each count's history reached the log when the count ended; a count cut short by the end of
    // the program is logged now.
    LogCountHistory();
    TimerDoActions.SetEnabled(false);
    TimerToDo.SetEnabled(false);
}
