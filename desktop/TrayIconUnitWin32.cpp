/*
 * Keeps one NOTIFYICONDATAA for the owner's icon id and hands it to the shell to add, modify or
 * delete the icon. The constructor takes a copy of the owner's icon, which the object owns until
 * RemoveIcon or the destructor destroys it. SetHeader sets the size, window, id, flags and
 * callback message again before each add or tip change. ShowBalloon sets only the size and the
 * flags, so it relies on an earlier AddIcon or SetTipText for the window and id.
 */
#include "desktop/TrayIconUnitWin32.h"

#include <cstring>

#include "common/DebugAgentUnit.h"

namespace {
// Copies at most Size - 1 characters and always terminates, so Size must not be 0: a 70-character
// tip copied into 64 bytes keeps 63.
void CopyText(char* Target, std::size_t Size, const std::string& Text) {
    std::size_t length = Text.size() < Size ? Text.size() : Size - 1;
    std::memcpy(Target, Text.data(), length);
    Target[length] = '\0';
}
}  // namespace

TTrayIcon::TTrayIcon(HWND Owner) : m_owner(Owner) {
    if (m_owner) {
        // Tries the window's own small icon, then the class's small icon, then its large one;
        // CopyIcon gives this object its own handle to destroy.
        HICON icon = reinterpret_cast<HICON>(::SendMessageA(m_owner, WM_GETICON, ICON_SMALL, 0));
        if (!icon) icon = reinterpret_cast<HICON>(::GetClassLongPtrA(m_owner, GCLP_HICONSM));
        if (!icon) icon = reinterpret_cast<HICON>(::GetClassLongPtrA(m_owner, GCLP_HICON));
        m_ownerIcon = icon ? ::CopyIcon(icon) : nullptr;
    }
}

TTrayIcon::~TTrayIcon() {
    if (m_ownerIcon) ::DestroyIcon(m_ownerIcon);
}

void TTrayIcon::SetHeader(UINT Flags) {
    // The shell-5 layout of the structure (balloons), whatever this build's headers default to.
    m_iconData.cbSize = NOTIFYICONDATAA_V2_SIZE;
    m_iconData.hWnd = m_owner;
    m_iconData.uID = kTrayIconId;
    m_iconData.uFlags = Flags;
    m_iconData.uCallbackMessage = kTrayIconMessage;
}

bool TTrayIcon::AddIcon() {
    if (!m_owner) return false;
    SetHeader(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    m_iconData.hIcon = m_ownerIcon;
    char caption[128] = {};
    ::GetWindowTextA(m_owner, caption, sizeof(caption));
    CopyText(m_iconData.szTip, sizeof(m_iconData.szTip), caption);
    // The shell's answer is not looked at: a refusal leaves the object as a success would.
    return ::Shell_NotifyIconA(NIM_ADD, &m_iconData) != FALSE;
}

void TTrayIcon::SetTipText(const std::string& Text) {
    if (!m_owner) return;
    SetHeader(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    CopyText(m_iconData.szTip, sizeof(m_iconData.szTip), CutTipText(Text));
    ::Shell_NotifyIconA(NIM_MODIFY, &m_iconData);
}

void TTrayIcon::ShowBalloon(const std::string& Text, const std::string& Title) {
    // Not through SetHeader: hWnd, uID, hIcon and szTip keep what the last AddIcon or SetTipText
    // set, and NIF_ICON and NIF_TIP send them again.
    m_iconData.cbSize = NOTIFYICONDATAA_V2_SIZE;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    CopyText(m_iconData.szInfo, sizeof(m_iconData.szInfo), CutText(Text, 255));
    m_iconData.uTimeout = kBalloonTimeout;
    CopyText(m_iconData.szInfoTitle, sizeof(m_iconData.szInfoTitle), CutText(Title, 63));
    m_iconData.dwInfoFlags = NIIF_INFO;
    ::Shell_NotifyIconA(NIM_MODIFY, &m_iconData);
}

void TTrayIcon::RemoveIcon() {
    if (!m_owner) return;
    m_iconData.cbSize = NOTIFYICONDATAA_V2_SIZE;
    m_iconData.hWnd = m_owner;
    m_iconData.uID = kTrayIconId;
    ::Shell_NotifyIconA(NIM_DELETE, &m_iconData);
    // Once the icon is deleted, the owned copy goes too; the null left behind keeps the destructor
    // from destroying it twice.
    if (m_ownerIcon) ::DestroyIcon(m_ownerIcon);
    m_ownerIcon = nullptr;
}

void TTrayIcon::Restore() {
    if (!m_owner) return;
    SetHeader(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    m_iconData.hIcon = m_ownerIcon;
    // An icon the new taskbar still knows refuses NIM_ADD; it is then up to date already.
    if (!::Shell_NotifyIconA(NIM_ADD, &m_iconData))
        SendDebugAgentMsg("TTrayIcon", kTraceLevel, "The icon was still in the taskbar");
}
