#pragma once
// The application object: the hidden application window that carries the program's title, and
// the message loop with its idle update, its accelerators, the keyboard navigation of modeless
// dialogs, and the hint of the window under the mouse.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace forms {

class TApplication final {
  public:
    TApplication();
    ~TApplication();

    // Creates the hidden application window (title = the application title) and initialises the
    // common controls; false when the window can't be created.
    bool Initialize();
    HWND Handle() const { return m_hwnd; }

    std::string GetTitle();
    void SetTitle(const std::string& Title);
    std::uintptr_t GetInstanceHandle();
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // Runs the message loop until Terminate or WM_QUIT; returns the exit code.
    int Run();
    // Handles the messages waiting in the queue, then returns (true while the program goes on).
    bool ProcessMessages();
    // Runs the idle handlers once, as the loop does when its queue falls empty.
    void Idle();

    // Runs Handler when the loop's queue falls empty (action lists update their actions here);
    // returns an id for RemoveIdleHandler, which its owner calls before it goes.
    int AddIdleHandler(std::function<void()> Handler);
    void RemoveIdleHandler(int Id);
    // Keys of this table reach Window as WM_COMMAND when a message is meant for Window or any of
    // its children.
    void SetAccelerators(HWND Window, HACCEL Table);
    // Called with the window under the mouse whenever the mouse moves over one of this
    // program's windows (the status bar's hint follows it).
    std::function<void(HWND Hovered)> OnHint;

    void AddModeless(HWND Dialog);
    void RemoveModeless(HWND Dialog);

  private:
    bool Process(MSG& Msg);
    HWND m_hwnd = nullptr;
    std::string m_title;
    bool m_terminated = false;
    std::vector<std::pair<int, std::function<void()>>> m_idle;
    int m_nextIdleId = 1;
    std::vector<HWND> m_modeless;
    HWND m_acceleratorWindow = nullptr;
    HACCEL m_accelerators = nullptr;
    HWND m_lastHovered = nullptr;
};

// The program's one application object.
TApplication& Application();

}  // namespace forms
