/*
 * Routes window and dialog messages to handlers held by each object. TMessageTarget keeps maps
 * from message, command id and (control id, notification code) to handlers, plus a table of
 * timers; Dispatch searches them in a fixed order and runs each handler through Guarded, so an
 * exception reaches HandleException instead of escaping the window procedure. TWindow and TDialog
 * store their object pointer in the window on WM_NCCREATE or WM_INITDIALOG, send every later
 * message through Dispatch, and clear the pointer and m_hwnd at WM_NCDESTROY. TDialog::ShowModal
 * runs its own message loop, which EndModal stops, and passes WM_QUIT on. A TTimer takes its id
 * from its owner and starts or stops the system timer only while the owner has a window.
 */
#include "platform/forms/Window.h"

#include <commctrl.h>

#include <stdexcept>

#include "platform/forms/Application.h"

namespace forms {

namespace {

// The handler is a function-local static, so it is built on first use whatever the order of static
// initialization; an empty function means no handler is set.
std::function<void(const std::exception&)>& ExceptionHandler() {
    static std::function<void(const std::exception&)> handler;
    return handler;
}

// Runs a handler, giving an escaped exception to the application's handler.
template <typename F>
bool Guarded(F&& f) {
    // Returns f's result, but after a reported exception it returns true, so Dispatch treats the
    // message as handled and default processing does not run.
    try {
        return f();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        // Exceptions of other types are wrapped so that the handler always receives a
        // std::exception.
        HandleException(std::runtime_error("Unknown error"));
    }
    return true;
}

}  // namespace

void HandleException(const std::exception& E) {
    try {
        // A set handler takes precedence; without one, the text goes to an error box owned by the
        // application window and titled with its title.
        if (ExceptionHandler()) {
            ExceptionHandler()(E);
            return;
        }
        ::MessageBoxA(Application().Handle(), E.what(), Application().GetTitle().c_str(),
                      MB_OK | MB_ICONERROR);
    } catch (...) {
        // The handler of last resort must not throw into a window procedure.
    }
}

void SetExceptionHandler(std::function<void(const std::exception&)> Handler) {
    ExceptionHandler() = std::move(Handler);
}

// Falls back to 96 when there is no screen DC or it reports a non-positive value, so scaling never
// collapses sizes to zero.
int ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Queries the screen on every call. Example: 200 at 144 dpi gives MulDiv(200, 144, 96) = 300.
int ScaleToDpi(int Pixels96) {
    return ::MulDiv(Pixels96, ScreenDpi(), 96);
}

// --- TTimer -------------------------------------------------------------------------------------

TTimer::TTimer(TMessageTarget& Owner, UINT Interval)
    : m_owner(Owner), m_id(Owner.AddTimer(this)), m_interval(Interval) {}

// The system timer is killed only when it may be running and the window still exists; dropping the
// id means a late WM_TIMER for it finds no entry in Dispatch.
TTimer::~TTimer() {
    if (m_enabled && m_owner.Handle()) ::KillTimer(m_owner.Handle(), m_id);
    m_owner.RemoveTimer(m_id);
}

void TTimer::SetEnabled(bool Enabled) {
    m_enabled = Enabled;
    Apply();
}

void TTimer::SetInterval(UINT Interval) {
    m_interval = Interval;
    Apply();
}

// Before the owner has a window, the state is only stored. An interval of 0 stops the timer just
// as disabling does, and SetTimer with an id already in use replaces that timer's interval.
void TTimer::Apply() {
    HWND hwnd = m_owner.Handle();
    if (!hwnd) return;
    if (m_enabled && m_interval > 0)
        ::SetTimer(hwnd, m_id, m_interval, nullptr);
    else
        ::KillTimer(hwnd, m_id);
}

// --- TMessageTarget -----------------------------------------------------------------------------

void TMessageTarget::OnMessage(UINT Msg, TMessageHandler Handler) {
    // A later registration for the same message replaces the earlier one; commands and
    // notifications behave the same way.
    m_messages[Msg] = std::move(Handler);
}

void TMessageTarget::OnCommand(int Id, std::function<void(int Code)> Handler) {
    m_commands[Id] = std::move(Handler);
}

void TMessageTarget::OnNotify(int Id, UINT Code, std::function<LRESULT(NMHDR&)> Handler) {
    // The key is the pair of control id and code, so one control can have a separate handler for
    // each notification.
    m_notifies[{Id, Code}] = std::move(Handler);
}

void TMessageTarget::SetVisible(bool Visible) {
    if (m_hwnd) ::ShowWindow(m_hwnd, Visible ? SW_SHOW : SW_HIDE);
}

bool TMessageTarget::Visible() const {
    return m_hwnd && ::IsWindowVisible(m_hwnd);
}

std::string TMessageTarget::Caption() const {
    if (!m_hwnd) return {};
    int length = ::GetWindowTextLengthA(m_hwnd);
    // There is room for the terminating null; the string is then cut to the count GetWindowTextA
    // reports, which can be shorter than the queried length.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(m_hwnd, &text[0], length + 1)));
    return text;
}

void TMessageTarget::SetCaption(const std::string& Text) {
    if (m_hwnd) ::SetWindowTextA(m_hwnd, Text.c_str());
}

UINT_PTR TMessageTarget::AddTimer(TTimer* Timer) {
    // Ids only grow within one target, so a removed timer's id is not handed out again.
    UINT_PTR id = m_nextTimerId++;
    m_timers[id] = Timer;
    return id;
}

void TMessageTarget::RemoveTimer(UINT_PTR Id) {
    m_timers.erase(Id);
}

// Order of search: a handler for the raw message wins, then WM_COMMAND by control id, then
// OnUnhandledCommand, WM_NOTIFY by id and code, and WM_TIMER by timer id. Returning false leaves
// the message to default processing.
bool TMessageTarget::Dispatch(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
    auto found = m_messages.find(Msg);
    if (found != m_messages.end()) {
        TMessage message{Msg, wParam, lParam};
        // If the handler throws, Result keeps the caller's value, which is 0 in both window
        // procedures.
        return Guarded([&] {
            Result = found->second(message);
            return true;
        });
    }
    if (Msg == WM_COMMAND) {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        auto command = m_commands.find(id);
        if (command != m_commands.end()) {
            Result = 0;
            return Guarded([&] {
                command->second(code);
                return true;
            });
        }
        // Whatever OnUnhandledCommand returns decides whether the command counts as handled; false
        // lets default processing see it.
        if (OnUnhandledCommand) {
            Result = 0;
            return Guarded([&] { return OnUnhandledCommand(id, code); });
        }
    } else if (Msg == WM_NOTIFY) {
        // For WM_NOTIFY, lParam points to the sender's NMHDR; idFrom is narrowed to int to match
        // the registered ids.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        auto notify = m_notifies.find({static_cast<int>(header->idFrom), header->code});
        if (notify != m_notifies.end()) {
            return Guarded([&] {
                Result = notify->second(*header);
                return true;
            });
        }
    } else if (Msg == WM_TIMER) {
        // wParam is the id that Apply gave to SetTimer. A known timer's tick is consumed even when
        // it has no OnTimer.
        auto timer = m_timers.find(wParam);
        if (timer != m_timers.end()) {
            Result = 0;
            if (timer->second->OnTimer)
                Guarded([&] {
                    timer->second->OnTimer();
                    return true;
                });
            return true;
        }
    }
    return false;
}

// --- TWindow ------------------------------------------------------------------------------------

TWindow::~TWindow() {
    Destroy();
}

bool TWindow::Create(const TWindowSetup& Setup) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    // The class is registered only when no class of that name exists; otherwise the existing
    // class, with its procedure and icon, is reused.
    if (!::GetClassInfoExA(instance, Setup.ClassName, &wc)) {
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &TWindow::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = Setup.ClassName;
        wc.hIcon = Setup.Icon;
        wc.style = CS_DBLCLKS;
        if (!::RegisterClassExA(&wc)) return false;
    }
    // Sizes are given for 96 dpi and scaled, while CW_USEDEFAULT passes through unchanged.
    // Example: a Width of 400 at 120 dpi becomes 500.
    int width = Setup.Width == CW_USEDEFAULT ? CW_USEDEFAULT : ScaleToDpi(Setup.Width);
    int height = Setup.Height == CW_USEDEFAULT ? CW_USEDEFAULT : ScaleToDpi(Setup.Height);
    // WS_VISIBLE is removed so the window is created hidden. this goes as the creation parameter
    // that WindowProc picks up on WM_NCCREATE.
    HWND hwnd = ::CreateWindowExA(Setup.ExStyle, Setup.ClassName, Setup.Caption.c_str(),
                                  Setup.Style & ~WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, width,
                                  height, Setup.Parent, Setup.Menu, instance, this);
    if (!hwnd) return false;
    if (Setup.Icon) {
        ::SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Setup.Icon));
        ::SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Setup.Icon));
    }
    return true;
}

// DestroyWindow leads to WM_NCDESTROY, where WindowProc resets m_hwnd, so a second call, such as
// the one from the destructor, does nothing.
void TWindow::Destroy() {
    if (m_hwnd) ::DestroyWindow(m_hwnd);
}

LRESULT TWindow::DefaultHandling(UINT Msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hwnd, Msg, wParam, lParam);
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindow* self;
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no stored pointer
    // and go straight to DefWindowProcA.
    if (msg == WM_NCCREATE) {
        self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->m_hwnd = hwnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (!self->Dispatch(msg, wParam, lParam, result))
        result = self->DefaultHandling(msg, wParam, lParam);
    // The pointer is cleared only after WM_NCDESTROY has been dispatched, so handlers still
    // receive it and later messages to the handle no longer reach the object.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hwnd = nullptr;
    }
    return result;
}

// --- TDialog ------------------------------------------------------------------------------------

TDialog::~TDialog() {
    Destroy();
}

void TDialog::Destroy() {
    if (!m_hwnd) return;
    // The dialog leaves the application's modeless list before its window is destroyed.
    Application().RemoveModeless(m_hwnd);
    ::DestroyWindow(m_hwnd);
}

bool TDialog::CreateModeless(HWND Owner) {
    // A second call while the dialog exists does nothing and reports success.
    if (m_hwnd) return true;
    HWND hwnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId),
                                     Owner, &TDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return false;
    ::ShowWindow(hwnd, SW_HIDE);
    // The dialog starts hidden whatever its template says, and only modeless dialogs are
    // registered with the application.
    Application().AddModeless(hwnd);
    return true;
}

// Places the page at Left, Top in Parent's client coordinates and keeps its template size.
bool TDialog::CreateChild(HWND Parent, int Left, int Top) {
    if (m_hwnd) return true;
    HWND hwnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId),
                                     Parent, &TDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return false;
    ::SetWindowPos(hwnd, nullptr, Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(hwnd, SW_SHOW);
    return true;
}

// Runs its own loop so that OnIdle can run between messages and handler exceptions go through
// Guarded. Returns -1 when creation fails; otherwise the EndModal result, or IDCANCEL if the loop
// ended another way.
INT_PTR TDialog::ShowModal(HWND Owner) {
    HWND hwnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId),
                                     Owner, &TDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return -1;
    m_modal = true;
    m_modalDone = false;
    m_modalResult = IDCANCEL;
    // The owner is re-enabled only if this call disabled it, so a nested modal over an already
    // disabled owner leaves it disabled.
    bool ownerWasEnabled = Owner && ::IsWindowEnabled(Owner);
    if (ownerWasEnabled) ::EnableWindow(Owner, FALSE);
    ::ShowWindow(hwnd, SW_SHOW);
    bool quit = false;
    int quitCode = 0;
    MSG msg;
    // The loop also ends when the dialog window is destroyed, because m_hwnd is reset at
    // WM_NCDESTROY.
    while (!m_modalDone && m_hwnd) {
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program is ending: leave the dialog and hand the quit on.
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                break;
            }
            // IsDialogMessageA gives the dialog keyboard navigation such as Tab and Enter;
            // messages for other windows are dispatched normally.
            if (!::IsDialogMessageA(m_hwnd, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            continue;
        }
        if (OnIdle)
            Guarded([&] {
                OnIdle();
                return true;
            });
        // Checked again because OnIdle may have called EndModal, and waiting then would block
        // until some unrelated message came.
        if (!m_modalDone) ::WaitMessage();
    }
    if (ownerWasEnabled) ::EnableWindow(Owner, TRUE);
    if (m_hwnd) {
        // Give the activation back to the owner before the dialog goes, as DialogBox does.
        if (Owner) ::SetActiveWindow(Owner);
        ::DestroyWindow(m_hwnd);
    }
    m_modal = false;
    // The quit is posted again after the dialog is gone so that the outer message loop ends too.
    if (quit) ::PostQuitMessage(quitCode);
    return m_modalResult;
}

// Only sets flags; ShowModal destroys the window after its loop exits.
void TDialog::EndModal(INT_PTR Result) {
    m_modalResult = Result;
    m_modalDone = true;
    // Wake the modal loop if it waits.
    if (m_hwnd) ::PostMessageA(m_hwnd, WM_NULL, 0, 0);
}

INT_PTR CALLBACK TDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDialog* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<TDialog*>(lParam);
        self->m_hwnd = hwnd;
        ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    // Before WM_INITDIALOG no pointer is stored, and returning FALSE leaves those messages to the
    // dialog manager.
    if (!self) return FALSE;
    LRESULT result = 0;
    bool handled = self->Dispatch(msg, wParam, lParam, result);
    if (!handled && self->m_modal && msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
        // A modal dialog without handlers of its own for OK and Cancel ends with them.
        self->EndModal(LOWORD(wParam));
        handled = true;
    }
    // WM_NCDESTROY returns FALSE whatever its handler produced, after the handler has run.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
        return FALSE;
    }
    // An unhandled WM_INITDIALOG returns TRUE so that the dialog manager sets the default focus.
    if (!handled) return msg == WM_INITDIALOG ? TRUE : FALSE;
    // These messages return their value directly from the dialog procedure, so a WM_INITDIALOG
    // handler decides about default focus. Every other handled message returns TRUE, with its
    // result stored in DWLP_MSGRESULT.
    switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
            return static_cast<INT_PTR>(result);
        default:
            ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
            return TRUE;
    }
}

}  // namespace forms
