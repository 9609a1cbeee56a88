/*
 * Holds the single application object: a hidden top-level window, the message loop, idle handlers,
 * accelerators, keyboard handling for modeless dialogs, and a hover-hint callback. Run and
 * ProcessMessages both pass each message to Process. Process first reports a change of hovered
 * window to OnHint. It then offers the message to the accelerator table and to each registered
 * modeless dialog, and translates and dispatches it only when none of them took it. Run calls Idle
 * each time the queue is empty and then blocks in WaitMessage. Exceptions from idle and hint
 * handlers go to HandleException, so they do not leave the loop.
 */
#include "platform/forms/Application.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/forms/Window.h"
#include "platform/win32/Win32Os.h"

namespace forms {

namespace {
constexpr const char* kApplicationClass = "TApplication";

// Enumeration callback that removes each property it is handed; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK RemoveProperty(HWND hwnd, LPSTR name, HANDLE, ULONG_PTR) {
    ::RemovePropA(hwnd, name);
    return TRUE;
}

LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Others mark the window for its lifetime: the marks go with it.
    if (msg == WM_NCDESTROY) ::EnumPropsExA(hwnd, RemoveProperty, 0);
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}
}  // namespace

// Function-local static: it is built on the first call (thread-safe initialisation since C++11)
// and destroyed at program exit.
TApplication& Application() {
    static TApplication application;
    return application;
}

TApplication::TApplication() = default;

TApplication::~TApplication() {
    if (m_hwnd) ::DestroyWindow(m_hwnd);
}

// A second call after success does nothing and returns true. The class is registered only when
// this module has no class of that name yet, so repeated calls do not fail in RegisterClassExA.
bool TApplication::Initialize() {
    if (m_hwnd) return true;
    INITCOMMONCONTROLSEX icc{
        sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    if (!::GetClassInfoExA(instance, kApplicationClass, &wc)) {
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ApplicationWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = kApplicationClass;
        if (!::RegisterClassExA(&wc)) return false;
    }
    // A zero-sized, never shown top-level window: the owner of message boxes, and the window
    // whose title tells other programs that this one runs.
    m_hwnd =
        ::CreateWindowExA(WS_EX_TOOLWINDOW, kApplicationClass, m_title.c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                          0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!m_hwnd) return false;
    os::win32::SetApplicationWindow(reinterpret_cast<os::WindowHandle>(m_hwnd));
    return true;
}

std::string TApplication::GetTitle() {
    return m_title;
}

// The title is stored even before Initialize, and the window created later starts with it.
void TApplication::SetTitle(const std::string& Title) {
    m_title = Title;
    if (m_hwnd) ::SetWindowTextA(m_hwnd, Title.c_str());
}

std::uintptr_t TApplication::GetInstanceHandle() {
    return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr));
}

// PostQuitMessage queues WM_QUIT with exit code 0. Run returns when it pulls that message, and
// ProcessMessages returns false.
void TApplication::Terminate() {
    m_terminated = true;
    ::PostQuitMessage(0);
}

// Ids start at 1 and only grow, so a removed id is never handed out again (short of int overflow).
int TApplication::AddIdleHandler(std::function<void()> Handler) {
    m_idle.emplace_back(m_nextIdleId, std::move(Handler));
    return m_nextIdleId++;
}

// An unknown id removes nothing.
void TApplication::RemoveIdleHandler(int Id) {
    m_idle.erase(std::remove_if(m_idle.begin(), m_idle.end(),
                                [Id](const auto& entry) { return entry.first == Id; }),
                 m_idle.end());
}

// A null Window or Table turns accelerator translation off in Process. The table is neither owned
// nor destroyed here.
void TApplication::SetAccelerators(HWND Window, HACCEL Table) {
    m_acceleratorWindow = Window;
    m_accelerators = Table;
}

// Duplicates are ignored, so each dialog is offered a message at most once.
void TApplication::AddModeless(HWND Dialog) {
    if (std::find(m_modeless.begin(), m_modeless.end(), Dialog) == m_modeless.end())
        m_modeless.push_back(Dialog);
}

void TApplication::RemoveModeless(HWND Dialog) {
    m_modeless.erase(std::remove(m_modeless.begin(), m_modeless.end(), Dialog), m_modeless.end());
}

void TApplication::Idle() {
    // A handler may remove handlers: run a copy of the list.
    auto handlers = m_idle;
    for (auto& handler : handlers) {
        try {
            // Only exceptions derived from std::exception are caught here; any other kind leaves
            // Idle.
            handler.second();
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }
}

bool TApplication::Process(MSG& Msg) {
    // OnHint fires once per change of hovered window, not on every move. m_lastHovered is updated
    // only while OnHint is set.
    if (Msg.message == WM_MOUSEMOVE || Msg.message == WM_NCMOUSEMOVE) {
        if (Msg.hwnd != m_lastHovered && OnHint) {
            m_lastHovered = Msg.hwnd;
            try {
                OnHint(Msg.hwnd);
            } catch (const std::exception& e) {
                HandleException(e);
            }
        }
    }
    // IsChild covers all descendants, so keys typed in any control of the accelerator window are
    // translated. Keys typed in other top-level windows, such as modeless dialogs, are not.
    if (m_accelerators && m_acceleratorWindow &&
        (Msg.hwnd == m_acceleratorWindow || ::IsChild(m_acceleratorWindow, Msg.hwnd)) &&
        ::TranslateAcceleratorA(m_acceleratorWindow, m_accelerators, &Msg))
        return true;
    // Dialogs that were destroyed but not removed are skipped by IsWindow.
    for (HWND dialog : m_modeless) {
        if (::IsWindow(dialog) && ::IsDialogMessageA(dialog, &Msg)) return true;
    }
    ::TranslateMessage(&Msg);
    ::DispatchMessageA(&Msg);
    return true;
}

// Does not block. A WM_QUIT pulled here is consumed, and the quit is reported through the return
// value and Terminated.
bool TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_terminated = true;
            return false;
        }
        Process(msg);
    }
    // After Terminate, this returns false even when WM_QUIT has not been pulled yet.
    return !m_terminated;
}

int TApplication::Run() {
    MSG msg;
    for (;;) {
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            Process(msg);
            continue;
        }
        // Idle runs each time the queue empties, before blocking. WaitMessage returns as soon as
        // new input is queued.
        Idle();
        ::WaitMessage();
    }
    m_terminated = true;
    // The exit code is WM_QUIT's wParam, the value given to PostQuitMessage (0 when it came from
    // Terminate).
    return static_cast<int>(msg.wParam);
}

}  // namespace forms
