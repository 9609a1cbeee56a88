#pragma once
// The program's icon in the notification area: its tip text and balloons. The icon's mouse
// messages (kTrayIconMessage) go to the owner window.

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "desktop/TrayIconUnit.h"

class TTrayIcon {
  public:
    // Owner may be null: then every operation but ShowBalloon does nothing.
    explicit TTrayIcon(HWND Owner);
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // NIM_ADD with the owner's icon and caption as tip; false when the shell refused it.
    bool AddIcon();
    void SetTipText(const std::string& Text);
    void ShowBalloon(const std::string& Text, const std::string& Title);
    void RemoveIcon();
    // The taskbar was created again (the shell restarted): the icon is added anew, with the
    // last tip. The registered message "TaskbarCreated" tells the owner.
    void Restore();

    const NOTIFYICONDATAA& IconData() const { return m_iconData; }

  private:
    void SetHeader(UINT Flags);
    HWND m_owner;
    HICON m_ownerIcon = nullptr;
    NOTIFYICONDATAA m_iconData{};
};
