// A trace viewer that never answers: a "Debug Server" window whose thread takes no message, there
// while the object lives (the window goes with it).
#pragma once

#include <windows.h>

class UnansweringViewer {
  public:
    UnansweringViewer() {
        ready_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = ::CreateThread(nullptr, 0, &UnansweringViewer::ThreadProc, this, 0, nullptr);
        if (thread_) ::WaitForSingleObject(ready_, 10000);
    }
    ~UnansweringViewer() {
        ::SetEvent(release_);
        if (thread_) ::WaitForSingleObject(thread_, 10000);
        for (HANDLE h : {thread_, ready_, release_})
            if (h) ::CloseHandle(h);
    }
    UnansweringViewer(const UnansweringViewer&) = delete;
    UnansweringViewer& operator=(const UnansweringViewer&) = delete;
    HWND Handle() const { return window_; }

  private:
    static DWORD WINAPI ThreadProc(void* param) {
        auto* self = static_cast<UnansweringViewer*>(param);
        self->window_ =
            ::CreateWindowExA(0, "STATIC", "Debug Server", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        ::SetEvent(self->ready_);
        ::WaitForSingleObject(self->release_, INFINITE);  // no message is taken meanwhile
        if (self->window_) ::DestroyWindow(self->window_);
        return 0;
    }
    HANDLE ready_ = nullptr, release_ = nullptr, thread_ = nullptr;
    HWND window_ = nullptr;
};
