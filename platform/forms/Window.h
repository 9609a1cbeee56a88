#pragma once
// Windows and dialogs: a form object keeps its HWND from WM_NCCREATE / WM_INITDIALOG to
// WM_NCDESTROY, and its messages reach handlers registered once, in the form's constructor:
//
//   OnMessage(WM_HOTKEY, [this](TMessage& m) { return WMHotKey(m); });
//   OnCommand(IDC_BitBtnAbort, [this](int) { BitBtnAbortClick(); });
//   Timer1.OnTimer = [this] { Timer1Timer(); };
//
// A message without a handler gets the default handling. An exception that escapes a handler is
// given to the application's exception handler (HandleException) and the message counts as
// handled: the program goes on.

#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace forms {

struct TMessage {
    UINT Msg;
    WPARAM wParam;
    LPARAM lParam;
};
using TMessageHandler = std::function<LRESULT(TMessage&)>;

// Shows E's text in a message box owned by the application window and logs it; the handler of
// the program can be replaced (SetExceptionHandler). Never throws.
void HandleException(const std::exception& E);
void SetExceptionHandler(std::function<void(const std::exception&)> Handler);

// Pixels at 96 DPI to pixels of the screen's DPI.
int ScaleToDpi(int Pixels96);
int ScreenDpi();

class TMessageTarget;

// A window timer of a form: SetTimer on the form's window with the timer's own id. The handler
// runs on the form's thread, from WM_TIMER.
class TTimer {
  public:
    TTimer(TMessageTarget& Owner, UINT Interval = 1000);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    void SetEnabled(bool Enabled);
    bool Enabled() const { return m_enabled; }
    // Changing the interval of a running timer restarts its period.
    void SetInterval(UINT Interval);
    UINT Interval() const { return m_interval; }
    std::function<void()> OnTimer;

  private:
    friend class TMessageTarget;
    void Apply();
    TMessageTarget& m_owner;
    UINT_PTR m_id;
    UINT m_interval;
    bool m_enabled = false;
};

// What windows and dialogs share: the handle and the handler tables.
class TMessageTarget {
  public:
    TMessageTarget() = default;
    virtual ~TMessageTarget() = default;
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    HWND Handle() const { return m_hwnd; }
    // The handler of Msg (one per message; a later registration replaces the earlier one).
    void OnMessage(UINT Msg, TMessageHandler Handler);
    // The handler of WM_COMMAND from control, menu item or accelerator Id; gets the
    // notification code.
    void OnCommand(int Id, std::function<void(int Code)> Handler);
    // The handler of WM_NOTIFY with this control id and notification code.
    void OnNotify(int Id, UINT Code, std::function<LRESULT(NMHDR&)> Handler);
    // A command without a handler of its own (actions handle theirs here); true when handled.
    std::function<bool(int Id, int Code)> OnUnhandledCommand;

    // Shows or hides the window (ShowWindow).
    void SetVisible(bool Visible);
    bool Visible() const;
    std::string Caption() const;
    void SetCaption(const std::string& Text);

  protected:
    // Runs the handler registered for the message; false when there is none.
    bool Dispatch(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result);
    HWND m_hwnd = nullptr;

  private:
    friend class TTimer;
    UINT_PTR AddTimer(TTimer* Timer);
    void RemoveTimer(UINT_PTR Id);

    std::map<UINT, TMessageHandler> m_messages;
    std::map<int, std::function<void(int)>> m_commands;
    std::map<std::pair<int, UINT>, std::function<LRESULT(NMHDR&)>> m_notifies;
    std::map<UINT_PTR, TTimer*> m_timers;
    UINT_PTR m_nextTimerId = 1;
};

// What a window of our own class is created with.
struct TWindowSetup {
    const char* ClassName = "VesperonWindow";
    std::string Caption;
    DWORD Style = WS_OVERLAPPEDWINDOW;
    DWORD ExStyle = 0;
    int Width = CW_USEDEFAULT, Height = CW_USEDEFAULT;  // pixels at 96 DPI unless CW_USEDEFAULT
    HWND Parent = nullptr;
    HMENU Menu = nullptr;
    HICON Icon = nullptr;
};

// A window of our own class (a main window, a plain host window in a test).
class TWindow : public TMessageTarget {
  public:
    ~TWindow() override;
    // Creates the window hidden; false (and a trace line) when Windows refuses.
    bool Create(const TWindowSetup& Setup);
    void Destroy();

  protected:
    // The default handling of a message no handler took.
    virtual LRESULT DefaultHandling(UINT Msg, WPARAM wParam, LPARAM lParam);

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// A dialog from a DIALOGEX template of the program's resources, modal or modeless.
class TDialog : public TMessageTarget {
  public:
    explicit TDialog(int TemplateId) : m_templateId(TemplateId) {}
    ~TDialog() override;

    // Runs the dialog modally with Owner disabled, in a message loop of its own that runs OnIdle
    // whenever its queue is empty; returns the value given to EndModal (or -1 when the dialog
    // can't be created).
    INT_PTR ShowModal(HWND Owner);
    void EndModal(INT_PTR Result);
    // Creates the dialog modeless and hidden; its keyboard navigation runs in the application's
    // message loop. False when it can't be created.
    bool CreateModeless(HWND Owner);
    // Creates the dialog as a child control of Parent (a page of a notebook, say), at Left, Top
    // in Parent's client area; the template gives WS_CHILD.
    bool CreateChild(HWND Parent, int Left, int Top);
    void Destroy();

    HWND Item(int Id) const { return ::GetDlgItem(m_hwnd, Id); }
    bool IsModal() const { return m_modal; }
    // Runs when the queue of the modal loop falls empty (the idle update of a modal dialog).
    std::function<void()> OnIdle;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int m_templateId;
    bool m_modal = false;
    bool m_modalDone = false;
    INT_PTR m_modalResult = 0;
};

}  // namespace forms
