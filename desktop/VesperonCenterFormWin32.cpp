/*
 * Runs the main window of the desktop program: its menus, tool bar, event grid, status bar, tray
 * icon, global hot keys and the WM_COPYDATA commands it is sent. The constructor only ties window
 * messages and notifications to member handlers; Create makes the window, WM_CREATE builds the
 * controls, and FormCreate then loads the grid, settles who carries the schedule out and starts
 * the timer. m_rows holds the rows. FillGrid copies them into the list view, and each item's data
 * is its index into m_rows, which custom drawing and ComputeNextRuns rely on. Whether the timer
 * threads are armed follows m_scheduleAccess.Carries(), which CheckScheduleAccess applies on each
 * Timer1Timer tick, and that same tick also watches the event file and moves the next runs on each
 * minute.
 */
#include "desktop/VesperonCenterFormWin32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/DebugAgentUnit.h"
#include "common/ShellUnit.h"
#include "desktop/AboutFormWin32.h"
#include "desktop/GridPrintWin32.h"
#include "desktop/PasswordForm.h"
#include "desktop/ProductInfo.h"
#include "desktop/QuickTimerForm.h"
#include "desktop/VesperonEntryForm.h"
#include "desktop/VesperonEntryFormOpen.h"
#include "desktop/VesperonRes.h"
#include "platform/forms/Application.h"

// The one main window: set by Create once the window exists, and cleared by the destructor only
// while it still points to this form.
TfrmVesperonCenter* frmVesperonCenter = nullptr;

namespace {

// The unit name that every trace of this form passes to SendDebugAgentMsg.
constexpr const char* kUnit = "TfrmVesperonCenter";
// The category CreateActions gives the ten power actions; BindShutdownActions and
// UnbindShutdownActions pick them out by it.
constexpr const char* kShutDownCategory = "Shut Down PC";
// Shown at the start and each time the window is hidden to the tray.
constexpr const char* kReopenBalloon = "Double-click here to re-open Vesperon software";

// The application's title, used in balloons, log lines and the print title.
std::string AppTitle() {
    return forms::Application().GetTitle();
}

// The tool bar's 32 by 32 pictures, drawn here: a new page, a page with a pencil, a cross and
// an envelope.
HIMAGELIST CreateToolBarImages() {
    // Pixels left in the mask colour become transparent when ImageList_AddMasked takes the bitmap.
    const int size = 32;
    const COLORREF mask = RGB(255, 0, 255);
    // A list with room for four images that does not grow (grow count 0).
    HIMAGELIST list = ::ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 4, 0);
    // The bitmaps are made compatible with the screen, not with the memory DC, whose own bitmap is
    // monochrome; colour drawing needs the screen's colour depth.
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    for (int image = 0; image < 4; ++image) {
        // Each picture gets its own bitmap. It is selected out again before ImageList_AddMasked
        // copies it, and deleted after.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        RECT all{0, 0, size, size};
        // The whole square is first filled with the mask colour, so whatever is not drawn on stays
        // transparent.
        HBRUSH back = ::CreateSolidBrush(mask);
        ::FillRect(dc, &all, back);
        ::DeleteObject(back);
        // The dark outline pen and the white brush stay selected for Rectangle, which draws the
        // page and the envelope as a white box with a dark border.
        HPEN outline = ::CreatePen(PS_SOLID, 1, RGB(60, 60, 60));
        HGDIOBJ oldPen = ::SelectObject(dc, outline);
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        HGDIOBJ oldBrush = ::SelectObject(dc, white);
        // Draws one stroke with a pen of its own and then puts the previous pen back, so the
        // outline pen is still selected for any later Rectangle call.
        auto thickLine = [&](int x1, int y1, int x2, int y2, COLORREF colour, int width) {
            HPEN pen = ::CreatePen(PS_SOLID, width, colour);
            HGDIOBJ previous = ::SelectObject(dc, pen);
            ::MoveToEx(dc, x1, y1, nullptr);
            ::LineTo(dc, x2, y2);
            ::SelectObject(dc, previous);
            ::DeleteObject(pen);
        };
        // The image index is the ImageIndex that CreateActions gives: 0 New, 1 Edit, 2 Delete, 3
        // Mail.
        switch (image) {
            case 0:  // New: a page and a green plus
            case 1:  // Edit: a page and a pencil
                ::Rectangle(dc, 6, 2, 24, 28);
                // Four grey text lines on the page, at y 8, 12, 16 and 20.
                for (int y = 8; y < 24; y += 4) thickLine(9, y, 21, y, RGB(150, 150, 150), 1);
                if (image == 0) {
                    // A green plus crossing at (24, 23), partly over the page's lower right
                    // corner.
                    thickLine(24, 16, 24, 30, RGB(0, 150, 0), 4);
                    thickLine(17, 23, 31, 23, RGB(0, 150, 0), 4);
                } else {
                    // The pencil's yellow body runs from the upper right down to (15, 25), and its
                    // dark tip goes on to (12, 29).
                    thickLine(29, 9, 15, 25, RGB(230, 170, 0), 5);
                    thickLine(15, 25, 12, 29, RGB(60, 60, 60), 2);
                }
                break;
            case 2:  // Delete: a red cross
                thickLine(7, 7, 25, 25, RGB(200, 20, 20), 5);
                thickLine(25, 7, 7, 25, RGB(200, 20, 20), 5);
                break;
            default:  // Mail: an envelope
                ::Rectangle(dc, 2, 7, 30, 25);
                thickLine(3, 8, 16, 18, RGB(60, 60, 60), 1);
                thickLine(16, 18, 29, 8, RGB(60, 60, 60), 1);
                break;
        }
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(white);
        ::DeleteObject(outline);
        ::SelectObject(dc, old);
        ::ImageList_AddMasked(list, bitmap, mask);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    // The caller owns the list; the destructor destroys it as m_toolImages.
    return list;
}

// A negative height asks for the character height in pixels: Points × DPI / 72, rounded. For 8
// points at 96 DPI that is MulDiv(8, 96, 72) = 11, so the height passed is -11.
HFONT CreateTahoma(int Points, bool Bold, bool StrikeOut) {
    return ::CreateFontA(-::MulDiv(Points, forms::ScreenDpi(), 72), 0, 0, 0,
                         Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, StrikeOut, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, "Tahoma");
}

// True when this account may change the events; otherwise the user is told who may.
bool MayChangeEventsOrSayWhy() {
    // Asked each time, since the account's rights to the event file can change while the program
    // runs.
    if (MayChangeEvents(GetEventFilePath())) return true;
    ShowMsgBox(1, kEventsChangeRefusedMessage);
    return false;
}

}  // namespace

// Nothing is created here, only handlers. The window itself comes from Create, and the controls
// come from its WM_CREATE.
TfrmVesperonCenter::TfrmVesperonCenter() {
    CreateActions();
    // The window is titled as the service looks for from its creation on, before the program
    // knows whether its account may carry the events out: it stands aside until the first
    // check says so, and the mark goes with the window.
    OnMessage(WM_NCCREATE, [this](forms::TMessage& m) {
        ::SetPropA(Handle(), kStandsAsideProperty, reinterpret_cast<HANDLE>(1));
        // WM_NCCREATE must still reach DefWindowProc; a zero answer would make the window's
        // creation fail.
        return ::DefWindowProcA(Handle(), WM_NCCREATE, m.wParam, m.lParam);
    });
    OnMessage(WM_NCDESTROY, [this](forms::TMessage& m) {
        ::RemovePropA(Handle(), kStandsAsideProperty);
        // Window properties have to be removed before the window is gone, so the mark goes in the
        // last message the window gets.
        return ::DefWindowProcA(Handle(), WM_NCDESTROY, m.wParam, m.lParam);
    });
    // The controls exist once CreateWindow returns, so FormCreate, which Create calls after that,
    // can fill the grid.
    OnMessage(WM_CREATE, [this](forms::TMessage&) {
        CreateControls();
        return 0;
    });
    // LayoutControls returns early as long as the tool bar has no handle, so a WM_SIZE that comes
    // before the controls exist does nothing.
    OnMessage(WM_SIZE, [this](forms::TMessage&) {
        LayoutControls();
        return 0;
    });
    OnMessage(WM_HOTKEY, [this](forms::TMessage& m) { return WMHotKey(m); });
    // WMQueryEndSession sets CanExit, so the session may end instead of the window being hidden.
    OnMessage(WM_QUERYENDSESSION, [this](forms::TMessage&) { return WMQueryEndSession(); });
    OnMessage(WM_ENDSESSION, [this](forms::TMessage& m) {
        // A nonzero wParam means the session really ends.
        if (m.wParam) {
            // The session ends: the program ends with it. A shut-down or restart (not a log-off)
            // ends the counts for good: the user chose it, and no program carries them out at
            // once after the next start.
            if (FrmCountdown && !(m.lParam & ENDSESSION_LOGOFF))
                FrmCountdown->SystemShutsDown = true;
            ::DestroyWindow(Handle());
        } else {
            // The end of the session was cancelled: the close box hides the window again.
            CanExit = false;
        }
        // WM_ENDSESSION is answered with zero in both cases.
        return 0;
    });
    OnMessage(WM_COPYDATA, [this](forms::TMessage& m) { return WMCopyData(m); });
    OnMessage(kTrayIconMessage, [this](forms::TMessage& m) { return WMTrayIconNotify(m); });
    // FormCloseQuery hides the window to the tray unless CanExit is set; the window is destroyed
    // only when it returns true.
    OnMessage(WM_CLOSE, [this](forms::TMessage&) {
        if (FormCloseQuery()) ::DestroyWindow(Handle());
        return 0;
    });
    // FormDestroy saves the position and stops everything, and the quit message then ends the
    // message loop.
    OnMessage(WM_DESTROY, [this](forms::TMessage&) {
        FormDestroy();
        ::PostQuitMessage(0);
        return 0;
    });
    // FormShow runs each time the window becomes visible (a nonzero wParam), not only the first
    // time.
    OnMessage(WM_SHOWWINDOW, [this](forms::TMessage& m) {
        if (m.wParam) FormShow();
        return ::DefWindowProcA(Handle(), WM_SHOWWINDOW, m.wParam, m.lParam);
    });
    // Before a popup opens, its items take their enabled state from the actions.
    OnMessage(WM_INITMENUPOPUP, [this](forms::TMessage& m) {
        ActionList1.ApplyToMenu(reinterpret_cast<HMENU>(m.wParam));
        return 0;
    });
    OnMessage(WM_MENUSELECT, [this](forms::TMessage& m) {
        UINT flags = HIWORD(m.wParam);
        // Popup and separator items have no action. Flags of 0xFFFF mean the menu closed, so the
        // status text is cleared.
        forms::TAction* action = (flags & (MF_POPUP | MF_SEPARATOR)) || flags == 0xFFFF
                                     ? nullptr
                                     : ActionList1.Find(LOWORD(m.wParam));
        StatusBar1.SetSimpleText(action ? action->Hint : "");
        return 0;
    });
    // The tool button under the mouse puts its action's hint in the status bar; leaving the bar
    // (HICF_LEAVING) clears it.
    OnNotify(IDC_ToolBar1, TBN_HOTITEMCHANGE, [this](NMHDR& header) {
        auto& hot = reinterpret_cast<NMTBHOTITEM&>(header);
        forms::TAction* action =
            (hot.dwFlags & HICF_LEAVING) ? nullptr : ActionList1.Find(hot.idNew);
        StatusBar1.SetSimpleText(action ? action->Hint : "");
        return 0;
    });
    OnNotify(IDC_StringGridMain, NM_CUSTOMDRAW, [this](NMHDR& header) {
        return GridCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    });
    // A double click, like Enter, edits the selected event.
    OnNotify(IDC_StringGridMain, NM_DBLCLK, [this](NMHDR&) {
        ActionEditActionExecute();
        return 0;
    });
    OnNotify(IDC_StringGridMain, NM_RETURN, [this](NMHDR&) {
        ActionEditActionExecute();
        return 0;
    });
    OnNotify(IDC_StringGridMain, LVN_COLUMNCLICK, [this](NMHDR& header) {
        int column = reinterpret_cast<NMLISTVIEW&>(header).iSubItem;
        // The selection is kept by section name, because FillGrid rebuilds every item in the new
        // order.
        std::string selected = SelectedSection();
        // Clicking the column already sorted turns the order around; any other column starts
        // ascending. Clicking column 2 twice gives ascending and then descending.
        m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
        m_sortColumn = column;
        SortEventRows(m_rows, column, m_sortAscending);
        FillGrid();
        SelectSection(selected);
        return 0;
    });
    // The grid's context menu opens at the cursor; its command comes back as a WM_COMMAND to the
    // window.
    OnNotify(IDC_StringGridMain, NM_RCLICK, [this](NMHDR&) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        ::TrackPopupMenu(PopupMenu1, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, Handle(), nullptr);
        return 0;
    });
    // Commands from menus, the tool bar and accelerators that no handler took are run by the
    // action with that id.
    OnUnhandledCommand = [this](int Id, int) { return ActionList1.ExecuteCommand(Id); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    ActionList1.OnUpdate = [this] { ActionList1Update(); };
    // Explorer broadcasts TaskbarCreated when it starts again, and a new taskbar has no icons, so
    // the tray icon is restored. If the message can't be registered (0), no handler is added.
    m_taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    if (m_taskbarCreated)
        OnMessage(m_taskbarCreated, [this](forms::TMessage&) {
            if (TrayIcon) TrayIcon->Restore();
            return 0;
        });
}

// The idle handler and the hint hook go first, so that neither calls into the form while it is
// torn down. The fonts, image lists and popup menus are freed only after Destroy, once the
// controls that use them are gone.
TfrmVesperonCenter::~TfrmVesperonCenter() {
    forms::Application().RemoveIdleHandler(m_idleHandler);
    forms::Application().OnHint = nullptr;
    forms::Application().SetAccelerators(nullptr, nullptr);
    Destroy();
    FrmCountdown.reset();
    if (m_accelerators) ::DestroyAcceleratorTable(m_accelerators);
    for (HFONT font : {m_gridFont, m_headerFont, m_strikeFont})
        if (font) ::DeleteObject(font);
    if (m_toolImages) ::ImageList_Destroy(m_toolImages);
    if (m_rowHeightImages) ::ImageList_Destroy(m_rowHeightImages);
    for (HMENU menu : {PopupMenu1, PopupMenuTrayIcon})
        if (menu) ::DestroyMenu(menu);
    if (frmVesperonCenter == this) frmVesperonCenter = nullptr;
}

// Each action gets an id, a name, a caption, a hint and maybe a shortcut. FormCreate builds the
// accelerator table from the shortcuts later, so they must be set here first.
void TfrmVesperonCenter::CreateActions() {
    using forms::TShortCut;
    auto& a = ActionList1;
    a.Add(IDA_ActionNewAction, "ActionNewAction", "&New...", "Create an action",
          TShortCut{FCONTROL, 'N'})
        .OnExecute = [this](forms::TAction&) { ActionNewActionExecute(); };
    a.Add(IDA_ActionEditAction, "ActionEditAction", "&Edit...", "Edit the selected action")
        .OnExecute = [this](forms::TAction&) { ActionEditActionExecute(); };
    a.Add(IDA_ActionDelAction, "ActionDelAction", "&Delete", "Delete the selected action",
          TShortCut{0, VK_DELETE})
        .OnExecute = [this](forms::TAction&) { ActionDelActionExecute(); };
    a.Add(IDA_ActionCopyToClipboard, "ActionCopyToClipboard", "Copy to Clipboard",
          "Copy to clipboard", TShortCut{FCONTROL, 'C'})
        .OnExecute = [this](forms::TAction&) { ActionCopyToClipboardExecute(); };
    // The printing commands print the grid as it is shown.
    a.Add(IDA_ActionPrintSettings, "ActionPrintSettings", "Print Settings", "Print settings")
        .OnExecute = [this](forms::TAction&) { GridPrintSettings(Handle(), GridPrintData()); };
    a.Add(IDA_ActionPrintPreview, "ActionPrintPreview", "Print Preview", "Print preview")
        .OnExecute = [this](forms::TAction&) { GridPrintPreview(Handle(), GridPrintData()); };
    a.Add(IDA_ActionPrint, "ActionPrint", "&Print", "Print the events").OnExecute =
        [this](forms::TAction&) { GridPrint(Handle(), GridPrintData()); };
    // The log file opens in the program that the shell links to its type.
    a.Add(IDA_ActionViewLog, "ActionViewLog", "&View Log", "View the log of the shutdown events")
        .OnExecute = [this](forms::TAction&) {
        ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), "Open",
                         GetLogFilePath().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    a.Add(IDA_ActionQuickTimer, "ActionQuickTimer", "Shut down &in...",
          "Shut down once, in a while or at a time", TShortCut{FCONTROL, 'T'})
        .OnExecute = [this](forms::TAction&) { ActionQuickTimerExecute(); };
    a.Add(IDA_ActionCancelQuickTimer, "ActionCancelQuickTimer", "&Cancel quick timer",
          "Cancel the quick timers")
        .OnExecute = [this](forms::TAction&) { ActionCancelQuickTimerExecute(); };
    a.Add(IDA_ActionHide, "ActionHide", "&Hide", "Hide the program").OnExecute =
        [this](forms::TAction&) { ActionHideExecute(); };
    a.Add(IDA_ActionShow, "ActionShow", "&Show main window", "Show the main window").OnExecute =
        [this](forms::TAction&) { ActionShowExecute(); };
    a.Add(IDA_ActionExit, "ActionExit", "E&xit", "Exit").OnExecute = [this](forms::TAction&) {
        ActionExitExecute();
    };
    a.Add(IDA_ActionHomePage, "ActionHomePage", "Home &Page", "Visit home page").OnExecute =
        [this](forms::TAction&) {
            ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), "Open", kHomePageUrl,
                             nullptr, nullptr, SW_SHOWNORMAL);
        };
    a.Add(IDA_ActionMailToAuthor, "ActionMailToAuthor", "&Mail to Author", "Write a mail to author")
        .OnExecute = [this](forms::TAction&) {
        // A "MailTo:" link with a null verb: the shell's default action opens the mail program.
        std::string mail = std::string("MailTo: ") + kFeedbackMail;
        ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), nullptr, mail.c_str(),
                         nullptr, nullptr, SW_SHOWNORMAL);
    };
    a.Add(IDA_ActionAbout, "ActionAbout", "&About...", "About this program").OnExecute =
        [this](forms::TAction&) { ActionAboutExecute(); };
    // The ten power actions get no handler here; BindShutdownActions gives each a tag and a
    // handler during FormCreate.
    struct PowerAction {
        int Id;
        const char* Name;
        const char* Caption;
    } power[] = {
        {IDA_ActionLogOffSafely, "ActionLogOffSafely", "Log Off Safely (Alt + Win + L)"},
        {IDA_ActionPowerOffSafely, "ActionPowerOffSafely", "Power Off Safely (Alt + Win + P)"},
        {IDA_ActionRebootSafely, "ActionRebootSafely", "Reboot Safely (Alt + Win + R)"},
        {IDA_ActionShutdownSafely, "ActionShutdownSafely", "Shutdown Safely (Alt + Win + S)"},
        {IDA_ActionLogOffByForce, "ActionLogOffByForce", "Log Off By Force (Ctrl + Win + L)"},
        {IDA_ActionPowerOffByForce, "ActionPowerOffByForce", "Power Off By Force (Ctrl + Win + P)"},
        {IDA_ActionRebootByForce, "ActionRebootByForce", "Reboot By Force (Ctrl + Win + R)"},
        {IDA_ActionShutdownByForce, "ActionShutdownByForce", "Shutdown By Force (Ctrl + Win + S)"},
        {IDA_ActionHibernate, "ActionHibernate", "Hibernate"},
        {IDA_ActionSuspend, "ActionSuspend", "Suspend"},
    };
    // Power actions have no hint and no shortcut; their category is what finds them again.
    for (const PowerAction& p : power) a.Add(p.Id, p.Name, p.Caption, "", {}, kShutDownCategory);
    // These indexes are the order in which CreateToolBarImages draws its pictures.
    ActionList1.FindByName("ActionNewAction")->ImageIndex = 0;
    ActionList1.FindByName("ActionEditAction")->ImageIndex = 1;
    ActionList1.FindByName("ActionDelAction")->ImageIndex = 2;
    ActionList1.FindByName("ActionMailToAuthor")->ImageIndex = 3;
}

// In the item lists, 0 stands for a separator, as it does for the tool bar.
void TfrmVesperonCenter::CreateMenus() {
    auto& a = ActionList1;
    // The same power items fill both the Shutdown menu and the tray menu's submenu.
    const std::vector<int> shutdownItems = {IDA_ActionLogOffSafely,
                                            IDA_ActionPowerOffSafely,
                                            IDA_ActionRebootSafely,
                                            IDA_ActionShutdownSafely,
                                            0,
                                            IDA_ActionLogOffByForce,
                                            IDA_ActionPowerOffByForce,
                                            IDA_ActionRebootByForce,
                                            IDA_ActionShutdownByForce,
                                            0,
                                            IDA_ActionHibernate,
                                            IDA_ActionSuspend};
    // The main menu is given to the window by Create, and Windows destroys it with the window, so
    // the destructor frees only the two popup menus.
    MainMenu1 = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    a.AppendItems(file,
                  {IDA_ActionNewAction, IDA_ActionEditAction, 0, IDA_ActionDelAction, 0,
                   IDA_ActionCopyToClipboard, 0, IDA_ActionPrintSettings, IDA_ActionPrintPreview,
                   IDA_ActionPrint, 0, IDA_ActionViewLog, 0, IDA_ActionHide});
    HMENU shutdown = ::CreatePopupMenu();
    a.AppendItems(shutdown, {IDA_ActionQuickTimer, 0});
    a.AppendItems(shutdown, shutdownItems);
    HMENU help = ::CreatePopupMenu();
    a.AppendItems(help, {IDA_ActionHomePage, IDA_ActionMailToAuthor, 0, IDA_ActionAbout});
    ::AppendMenuA(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    ::AppendMenuA(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(shutdown), "&Shutdown PC");
    ::AppendMenuA(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");

    // The grid's right-click menu.
    PopupMenu1 = ::CreatePopupMenu();
    a.AppendItems(PopupMenu1,
                  {IDA_ActionNewAction, IDA_ActionEditAction, 0, IDA_ActionDelAction, 0,
                   IDA_ActionCopyToClipboard, 0, IDA_ActionPrintSettings, IDA_ActionPrintPreview,
                   IDA_ActionPrint, 0, IDA_ActionHide, 0, IDA_ActionMailToAuthor});

    // The tray icon's right-click menu; WMTrayIconNotify opens it.
    PopupMenuTrayIcon = ::CreatePopupMenu();
    a.AppendItems(PopupMenuTrayIcon,
                  {IDA_ActionQuickTimer, IDA_ActionCancelQuickTimer, 0, IDA_ActionShow});
    HMENU trayShutdown = ::CreatePopupMenu();
    a.AppendItems(trayShutdown, shutdownItems);
    ::AppendMenuA(PopupMenuTrayIcon, MF_POPUP, reinterpret_cast<UINT_PTR>(trayShutdown),
                  "Shutdow PC");
    a.AppendItems(PopupMenuTrayIcon, {0, IDA_ActionHomePage, IDA_ActionMailToAuthor, 0,
                                      IDA_ActionViewLog, 0, IDA_ActionAbout, 0, IDA_ActionExit});
}

// Returns false when the window can't be made; the reason goes to the debug trace.
bool TfrmVesperonCenter::Create() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    m_icon = ::LoadIconA(instance, MAKEINTRESOURCEA(IDI_VESPERON));
    // Without the program's own icon resource, the system's standard application icon is used.
    if (!m_icon) m_icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    CreateMenus();
    forms::TWindowSetup setup;
    setup.ClassName = kMainWindowClassName;
    setup.Caption = "Vesperon";
    // 800 by 423 pixels is the size the window starts with, before LoadFormPosition may change it.
    setup.Width = 800;  // the grid's six columns show whole
    setup.Height = 423;
    setup.Menu = MainMenu1;
    setup.Icon = m_icon;
    // When this fails, frmVesperonCenter stays null and FormCreate never runs.
    if (!forms::TWindow::Create(setup)) {
        SendDebugAgentMsg(
            kUnit, kTraceLevelMain,
            "Can not create the main window, error " + std::to_string(::GetLastError()));
        return false;
    }
    // The global is set before FormCreate, so code run from FormCreate can already reach the form
    // through it.
    frmVesperonCenter = this;
    FormCreate();
    return true;
}

void TfrmVesperonCenter::CreateControls() {
    HWND hwnd = Handle();
    m_toolImages = CreateToolBarImages();
    // The tool buttons are 114 by 38 pixels at 96 DPI, scaled to the screen.
    ToolBar1.Create(hwnd, IDC_ToolBar1, m_toolImages, forms::ScaleToDpi(114),
                    forms::ScaleToDpi(38));
    // The id 0 adds a separator between Edit and Delete.
    for (int id : {IDA_ActionNewAction, IDA_ActionEditAction, 0, IDA_ActionDelAction,
                   IDA_ActionMailToAuthor}) {
        forms::TAction* action = ActionList1.Find(id);
        std::string caption = action ? action->Caption : "";
        // A button caption drops the '&' marks and a trailing "...": "&New..." becomes "New".
        caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
        if (caption.size() > 3 && caption.compare(caption.size() - 3, 3, "...") == 0)
            caption.resize(caption.size() - 3);
        ToolBar1.AddButton(id, action ? action->ImageIndex : -1, caption);
    }
    // The buttons follow their actions' enabled state from here on.
    ActionList1.BindToolBar(ToolBar1.Handle());

    // The grid is a report-view list view with no size yet; LayoutControls gives it one.
    HWND grid = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
        0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_StringGridMain)),
        ::GetModuleHandleA(nullptr), nullptr);
    StringGridMain.Attach(grid);
    m_gridFont = CreateTahoma(8, false, false);
    m_headerFont = CreateTahoma(8, true, false);
    m_strikeFont = CreateTahoma(8, false, true);
    StringGridMain.SetFont(m_gridFont);
    HWND header = reinterpret_cast<HWND>(::SendMessageA(grid, LVM_GETHEADER, 0, 0));
    if (header) ::SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(m_headerFont), TRUE);
    // Rows 22 pixels high: a list view takes its row height from its small images. The form
    // owns the list (LVS_SHAREIMAGELISTS) and destroys it once, after the grid.
    m_rowHeightImages = ::ImageList_Create(1, forms::ScaleToDpi(22), ILC_COLOR24, 1, 0);
    ::SendMessageA(grid, LVM_SETIMAGELIST, LVSIL_SMALL,
                   reinterpret_cast<LPARAM>(m_rowHeightImages));
    // Grid lines are turned on and dragging headers to reorder columns is turned off; the first
    // argument masks which styles change.
    StringGridMain.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES);
    for (int c = 0; c < kGridColumns; ++c) StringGridMain.AddColumn(kGridTitles[c], kGridWidths[c]);
    // The last header must show whole in the window's default width: the title column gives up
    // what the bold header text needs beyond the last column's width.
    HDC dc = ::GetDC(grid);
    HGDIOBJ old = ::SelectObject(dc, m_headerFont);
    SIZE text{};
    const int lastColumn = kGridColumns - 1;
    ::GetTextExtentPoint32A(dc, kGridTitles[lastColumn],
                            static_cast<int>(std::strlen(kGridTitles[lastColumn])), &text);
    ::SelectObject(dc, old);
    ::ReleaseDC(grid, dc);
    // For example, a bold title 80 pixels wide with 16 pixels of margin needs 96; if the last
    // column is 90, then 6 are missing, the title column gives up 6 and the last column's minimum
    // becomes 96.
    int missing = text.cx + forms::ScaleToDpi(16) - forms::ScaleToDpi(kGridWidths[lastColumn]);
    m_lastColumnMinimum = forms::ScaleToDpi(kGridWidths[lastColumn]);
    if (missing > 0) {
        StringGridMain.SetColumnWidth(1, forms::ScaleToDpi(kGridWidths[1]) - missing);
        m_lastColumnMinimum += missing;
    }

    // The status bar shows hints in its simple-text mode.
    StatusBar1.Create(hwnd, IDC_StatusBar1);
}

void TfrmVesperonCenter::LayoutControls() {
    if (!ToolBar1.Handle()) return;
    ::SendMessageA(ToolBar1.Handle(), TB_AUTOSIZE, 0, 0);
    StatusBar1.AutoSize();
    RECT client, status;
    ::GetClientRect(Handle(), &client);
    ::GetWindowRect(StatusBar1.Handle(), &status);
    int top = ToolBar1.Height();
    // The grid fills the space between the tool bar and the status bar. In a very small window the
    // height is held at 0 rather than going negative.
    int bottom = client.bottom - (status.bottom - status.top);
    ::MoveWindow(StringGridMain.Handle(), 0, top, client.right, std::max(0, bottom - top), TRUE);
    // The last column takes the width the others leave.
    RECT gridClient;
    ::GetClientRect(StringGridMain.Handle(), &gridClient);
    int used = 0;
    for (int c = 0; c < kGridColumns - 1; ++c) used += StringGridMain.ColumnWidth(c);
    // Say the grid's client is 780 wide and the first five columns take 600: the last column gets
    // 180. It never goes below m_lastColumnMinimum; past that the grid scrolls sideways.
    int last = std::max(m_lastColumnMinimum, int(gridClient.right) - used);
    // The width is set only when it differs, so a resize that changes nothing sends no message to
    // the grid.
    if (StringGridMain.ColumnWidth(kGridColumns - 1) != last)
        StringGridMain.SetColumnWidth(kGridColumns - 1, last);
}

// The order counts. The tray icon exists before anything sets its tip; the file's stamp is taken
// before the first read; the grid is loaded while access still has its default answer (carrying);
// and the timer starts only after the first access check has set the mutex and window marks.
void TfrmVesperonCenter::FormCreate() {
    CanExit = false;
    m_printTitle = "Created by " + AppTitle();
    LoadFormPosition(*this);
    RegisterAutoRun(AppTitle(), os::Current().ProgramFilePath());
    TrayIcon = std::make_unique<TTrayIcon>(Handle());
    TrayIcon->AddIcon();
    TrayIcon->ShowBalloon(kReopenBalloon, AppTitle());
    BindShutdownActions();
    // The stamp is taken before the file is read, so a write that lands between the two is seen as
    // a change on the first tick.
    m_eventFileSeen = EventFileStamp(GetEventFilePath());
    LoadEventGrid();
    CheckScheduleAccess();
    Timer1.SetEnabled(true);
    RegisterHotKeys();
    m_accelerators = ActionList1.CreateAccelerators();
    forms::Application().SetAccelerators(Handle(), m_accelerators);
    // After each batch of messages the actions' enabled states are brought up to date. The Handle
    // check keeps this from acting on a window that is already destroyed.
    m_idleHandler = forms::Application().AddIdleHandler([this] {
        if (Handle()) ActionList1.Update();
    });
    forms::Application().OnHint = [this](HWND hovered) { ShowHint(hovered); };
    LayoutControls();
    SendDebugAgentMsg(kUnit, kTraceLevelMain, "Start " + AppTitle());
}

// Only when the grid is empty and this account may change the events does the new-event dialog
// open at once.
void TfrmVesperonCenter::FormShow() {
    if (StringGridMain.Count() > 0 || !MayChangeEvents(GetEventFilePath())) return;
    if (TrayIcon)
        TrayIcon->ShowBalloon(
            "Start to create a new shutdown event, click OK to finish your edition.", AppTitle());
    ActionNewActionExecute();
}

bool TfrmVesperonCenter::FormCloseQuery() {
    // Otherwise the close box hides the window to the tray, and the program keeps running.
    if (CanExit) return true;
    ::ShowWindow(Handle(), SW_HIDE);
    ShowHideBalloon();
    return false;
}

void TfrmVesperonCenter::ShowHideBalloon() {
    if (TrayIcon) TrayIcon->ShowBalloon(kReopenBalloon, AppTitle());
}

// The m_destroyed flag makes the teardown run once. The timer stops before the threads do, so no
// tick can arm them again, and the hot keys are given back while the window still exists.
void TfrmVesperonCenter::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    SaveFormPosition(*this);
    Timer1.SetEnabled(false);
    StopTimerThreads();
    UnbindShutdownActions();
    if (TrayIcon) TrayIcon->RemoveIcon();
    UnregisterHotKeys();
    if (FrmCountdown) FrmCountdown->Destroy();
    // What was announced and never counted (the dialog could not be made) is cut short too.
    EndAllOccurrenceCounts();
    SendDebugAgentMsg(kUnit, kTraceLevelMain, "Destory " + AppTitle());
}

// Returns whether every timer thread ended within TimeoutMs.
bool EndTimerThreadsAndCounts(unsigned TimeoutMs) {
    // The timer threads log and read the clock while they end, so the program's objects stay
    // until they have.
    const bool ended = EndTimerThreads(TimeoutMs);
    // What a thread that ended after the main window began or could not record is taken now
    // that none runs (or, one being stuck, just before the process ends).
    EndAllOccurrenceCounts();
    return ended;
}

// Writes the header texts into the columns that already exist.
void TfrmVesperonCenter::SetGridTitles() {
    for (int c = 0; c < kGridColumns; ++c) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT;
        column.pszText = const_cast<char*>(kGridTitles[c]);
        ::SendMessageA(StringGridMain.Handle(), LVM_SETCOLUMNA, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&column));
    }
}

// Reads the event file once, and from that one read comes everything else: the rows, the name for
// the next new event, the tray tip's first run and the quick-timer list.
void TfrmVesperonCenter::LoadEventGrid() {
    SetGridTitles();
    TIniFile ini(GetEventFilePath());
    const TDateTime now = os::Current().Now();
    const TScheduleState state = ScheduleState(ini);
    m_rows = LoadEventRows(ini, NextSectionName, now, state);
    // TDateTime counts days, so × 1440 gives whole minutes: noon on day 45000 (45000.5) is minute
    // 64800720. Timer1Timer compares against it to move the next runs on once a minute.
    m_nextRunsMinute = static_cast<long long>(std::floor(now * 1440));
    m_tipRun = FirstTrayTipRun(ini, now, state);
    QuickTimers.clear();
    // Quick timers are collected in file order. An event with no Behavior key counts as behaviour
    // 1.
    for (const TEventGridRow& row : m_rows)
        if (IsQuickTimer(ini, row.Cells[0]))
            QuickTimers.push_back({row.Cells[0], ini.ReadInteger(row.Cells[0], "Behavior", 1),
                                   QuickTimerRunAt(ini, row.Cells[0])});
    // LoadEventRows gives file order, so the user's sort is applied again.
    if (m_sortColumn >= 0) SortEventRows(m_rows, m_sortColumn, m_sortAscending);
    FillGrid();
}

TScheduleState TfrmVesperonCenter::ScheduleState(const TIniFile& Reader) const {
    // A program that stands aside arms and counts nothing: its part is empty, and the service's
    // threads are out of its sight.
    TScheduleState state = ReadProgramScheduleState(Reader);
    state.PoolUnseen = !m_scheduleAccess.Carries();
    return state;
}

// The tray tip's first run is always computed again; the grid is touched only when UpdateNextRuns
// reports a changed cell.
void TfrmVesperonCenter::ComputeNextRuns(const TIniFile& Reader, TDateTime Now,
                                         const TScheduleState& State) {
    m_nextRunsMinute = static_cast<long long>(std::floor(Now * 1440));
    m_tipRun = FirstTrayTipRun(Reader, Now, State);
    if (!::UpdateNextRuns(m_rows, Reader, Now, State)) return;
    // Only a grid sorted by the next run can change its order when the moments change. The section
    // order before and after sorting decides whether the grid must be rebuilt.
    if (m_sortColumn == kNextRunColumn) {
        std::vector<std::string> before;
        for (const TEventGridRow& row : m_rows) before.push_back(row.Cells[0]);
        SortEventRows(m_rows, m_sortColumn, m_sortAscending);
        bool reordered = false;
        for (std::size_t i = 0; i < m_rows.size() && !reordered; ++i)
            reordered = m_rows[i].Cells[0] != before[i];
        if (reordered) {
            RefillGridKeepingView();
            return;
        }
    }
    // The order stands: only the cells change, and the view (its scrolling too) is left alone.
    for (int row = 0; row < StringGridMain.Count(); ++row) {
        // The item data is the row's index in m_rows, so each row is found whatever order the grid
        // shows.
        const auto index = static_cast<std::size_t>(StringGridMain.Data(row));
        if (index < m_rows.size())
            StringGridMain.SetCell(row, kNextRunColumn, m_rows[index].Cells[kNextRunColumn]);
    }
}

// Rebuilds the grid with its selection and scrolling kept, so a sort caused by the clock does not
// jump the view.
void TfrmVesperonCenter::RefillGridKeepingView() {
    HWND grid = StringGridMain.Handle();
    const int top = static_cast<int>(::SendMessageA(grid, LVM_GETTOPINDEX, 0, 0));
    std::vector<std::string> selected;
    // The selection is kept by section name, since the rows' positions change.
    for (int row : StringGridMain.SelectedRows()) selected.push_back(StringGridMain.Cell(row, 0));
    ::SendMessageA(grid, WM_SETREDRAW, FALSE, 0);
    FillGrid();  // turns drawing on again: off until the selection and the scrolling are back
    ::SendMessageA(grid, WM_SETREDRAW, FALSE, 0);
    // Everything is unselected first, and then each row whose section was selected before is
    // selected again.
    StringGridMain.Select(-1);
    for (int row = 0; row < StringGridMain.Count(); ++row)
        if (std::find(selected.begin(), selected.end(), StringGridMain.Cell(row, 0)) !=
            selected.end())
            StringGridMain.Select(row, false);
    // Selecting scrolls a row into view: back to the rows that were on top.
    RECT first{};
    // LVIR_BOUNDS in left asks for the whole item's rectangle, and its height is one row's height.
    first.left = LVIR_BOUNDS;
    if (StringGridMain.Count() > 0 &&
        ::SendMessageA(grid, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first))) {
        const int now = static_cast<int>(::SendMessageA(grid, LVM_GETTOPINDEX, 0, 0));
        ::SendMessageA(grid, LVM_SCROLL, 0, (top - now) * (first.bottom - first.top));
    }
    ::SendMessageA(grid, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(grid, nullptr, TRUE);
}

// Reads the event file again, so next runs and the tip follow what is on disk now.
void TfrmVesperonCenter::UpdateNextRuns() {
    TIniFile ini(GetEventFilePath());
    ComputeNextRuns(ini, os::Current().Now(), ScheduleState(ini));
    if (TrayIcon) TrayIcon->SetTipText(GetTrayTip());
}

// Drawing is off while the items are rebuilt, so the grid does not flicker row by row.
void TfrmVesperonCenter::FillGrid() {
    HWND grid = StringGridMain.Handle();
    ::SendMessageA(grid, WM_SETREDRAW, FALSE, 0);
    StringGridMain.Clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        StringGridMain.AddRow({std::begin(m_rows[i].Cells), std::end(m_rows[i].Cells)},
                              static_cast<LPARAM>(i));
    // The arrow is 0 when the grid is unsorted (column -1), 1 for ascending and -1 for descending.
    StringGridMain.SetSortArrow(m_sortColumn, m_sortColumn < 0 ? 0 : m_sortAscending ? 1 : -1);
    ::SendMessageA(grid, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(grid, nullptr, TRUE);
}

std::string TfrmVesperonCenter::SelectedSection() const {
    // Column 0 holds the section name; no selection gives an empty string.
    int row = StringGridMain.Selected();
    return row >= 0 ? StringGridMain.Cell(row, 0) : std::string();
}

// An empty name matches no row, so it clears the selection.
void TfrmVesperonCenter::SelectSection(const std::string& Section) {
    for (int row = 0; row < StringGridMain.Count(); ++row)
        if (!Section.empty() && StringGridMain.Cell(row, 0) == Section) {
            StringGridMain.Select(row);
            return;
        }
    StringGridMain.Select(-1);
}

LRESULT TfrmVesperonCenter::GridCustomDraw(NMLVCUSTOMDRAW& Draw) {
    // The grid is asked to report each item and then each cell, so every cell can set its own
    // colours and font.
    switch (Draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            // The item data is the row's index in m_rows, not its position on screen.
            std::size_t row = static_cast<std::size_t>(Draw.nmcd.lItemlParam);
            bool selected = ::SendMessageA(StringGridMain.Handle(), LVM_GETITEMSTATE,
                                           Draw.nmcd.dwItemSpec, LVIS_SELECTED) != 0;
            bool fullRow =
                (::SendMessageA(StringGridMain.Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) &
                 LVS_EX_FULLROWSELECT) != 0;
            if (Draw.iSubItem == 0) {
                // The section name stands in a fixed-looking column.
                Draw.clrTextBk = ::GetSysColor(COLOR_BTNFACE);
                Draw.clrText = ::GetSysColor(COLOR_BTNTEXT);
            } else if (!(selected && fullRow)) {
                // Banded rows.
                Draw.clrTextBk =
                    (Draw.nmcd.dwItemSpec % 2) ? RGB(240, 244, 250) : RGB(255, 255, 255);
                Draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
            }
            // Only the title cell (column 1) of a disabled event is struck through. CDRF_NEWFONT
            // tells the grid that a font was selected into the DC.
            bool struck = Draw.iSubItem == 1 && row < m_rows.size() && !m_rows[row].Enabled;
            ::SelectObject(Draw.nmcd.hdc, struck ? m_strikeFont : m_gridFont);
            return CDRF_NEWFONT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// Runs on idle. With events, the grid selects whole rows and allows several at once; without any,
// it falls back to single selection without full rows. Styles are written only when they differ.
void TfrmVesperonCenter::ActionList1Update() {
    HWND grid = StringGridMain.Handle();
    if (!grid) return;
    bool hasEvents = StringGridMain.Count() > 0;  // the header row plus at least one event
    DWORD extended = static_cast<DWORD>(::SendMessageA(grid, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    bool fullRow = (extended & LVS_EX_FULLROWSELECT) != 0;
    if (fullRow != hasEvents)
        StringGridMain.SetExtendedStyle(LVS_EX_FULLROWSELECT, hasEvents ? LVS_EX_FULLROWSELECT : 0);
    LONG_PTR style = ::GetWindowLongPtrA(grid, GWL_STYLE);
    LONG_PTR wanted = hasEvents ? (style & ~LONG_PTR(LVS_SINGLESEL)) : (style | LVS_SINGLESEL);
    if (style != wanted) ::SetWindowLongPtrA(grid, GWL_STYLE, wanted);
    // Cancel quick timer is enabled only while some quick timer exists.
    ActionList1.Find(IDA_ActionCancelQuickTimer)->Enabled = !QuickTimers.empty();
    std::string hint = hasEvents ? "Click the Edit button to edit the selected action."
                                 : "Click the New button to create a new action.";
    // The grid hint is changed only when its text changes, and it is shown at once only if the
    // mouse is over the grid.
    if (hint != GridHint) {
        GridHint = hint;
        POINT cursor;
        ::GetCursorPos(&cursor);
        HWND under = ::WindowFromPoint(cursor);
        if (under == grid || ::IsChild(grid, under)) StatusBar1.SetSimpleText(GridHint);
    }
}

// Over the grid the grid hint shows. Over the tool bar, the hot-item handler's text stays;
// anywhere else the status text is cleared.
void TfrmVesperonCenter::ShowHint(HWND Hovered) {
    if (!StatusBar1.Handle()) return;
    HWND grid = StringGridMain.Handle();
    if (Hovered == grid || ::IsChild(grid, Hovered))
        StatusBar1.SetSimpleText(GridHint);
    else if (Hovered != ToolBar1.Handle())
        StatusBar1.SetSimpleText("");
}

// Access is checked first, so the rest of the tick goes by the answer as it is now.
void TfrmVesperonCenter::Timer1Timer() {
    CheckScheduleAccess();
    // A change by another hand (VesperonCmd in another session or one that found this program
    // hung, a copied file) is read within a second, as the service does.
    // One that can't be read yet is tried again on the next tick.
    const os::FileStamp seen = m_eventFileSeen;
    if (EventFileChangedElsewhere(GetEventFilePath(), m_eventFileSeen) && !ReloadEvents(false))
        m_eventFileSeen = seen;
    const bool carries = m_scheduleAccess.Carries();
    // A new day is scanned (which brings the next runs up to date too); otherwise the tick is
    // noted, so that the scan after midnight arms what started in between.
    const TDateTime now = os::Current().Now();
    // A different date from the last scan's means a new day, so the events are armed again. This
    // happens only while this program carries them out.
    if (carries && DateOf(now) != DateOf(LastScanDate))
        RescanEvents(true);
    else if (carries)
        NoteScheduleTick(now);
    // The next runs move on with the clock: an occurrence past its start or its effective
    // duration, or one the other program carried out.
    if (static_cast<long long>(std::floor(os::Current().Now() * 1440)) != m_nextRunsMinute) {
        // A done occurrence the record could not take is written as soon as it can be.
        RecordKeptDoneOccurrences();
        UpdateNextRuns();
    }
    // The time left of a quick timer counts down in the tip.
    if (carries && TrayIcon && !QuickTimers.empty()) TrayIcon->SetTipText(GetTrayTip());
}

// The window marks, the mutex and the timer threads change only on the first call or when carrying
// turns on or off.
void TfrmVesperonCenter::CheckScheduleAccess() {
    const std::string eventFile = GetEventFilePath();
    // The rights are asked when due, not at every tick (the question opens both files); whether
    // the service runs, at every tick while it matters.
    const bool changed = m_scheduleAccess.CheckWhenDue(eventFile);
    if (changed) WriteLog(m_scheduleAccess.LogText(eventFile));
    const bool carries = m_scheduleAccess.Carries();
    const bool first = !m_accessApplied;
    // Same carrying as before: a changed answer (one reason for standing aside giving way to
    // another) only changes the tip.
    if (!first && carries == m_carrying) {
        if (changed && TrayIcon) TrayIcon->SetTipText(GetTrayTip());
        return;
    }
    m_accessApplied = true;
    m_carrying = carries;
    // Both the main window and the application's window carry the mark, or lose it.
    for (HWND window : {Handle(), forms::Application().Handle()}) {
        if (!window) continue;
        if (carries)
            ::RemovePropA(window, kStandsAsideProperty);
        else if (!::SetPropA(window, kStandsAsideProperty, reinterpret_cast<HANDLE>(1)))
            SendDebugAgentMsg(kUnit, kTraceLevelMain,
                              "SetProp failed, error " + std::to_string(::GetLastError()));
    }
    // The mutex tells the service in another session that a desktop program carries the events.
    if (carries) {
        os::Current().ClaimNamedMutex(kDesktopRunningMutexName);
        // At the start the date timer's first tick arms the events.
        if (!first) RescanEvents(true);
    } else {
        os::Current().ReleaseNamedMutex(kDesktopRunningMutexName);
        // Standing aside stops this program's threads; the service arms the events instead.
        StopTimerThreads();
    }
    if (TrayIcon) TrayIcon->SetTipText(GetTrayTip());
}

// Arms today's events in the timer threads, then brings the next runs, the tip and the next-event
// balloon up to date.
void TfrmVesperonCenter::RescanEvents(bool bIncludeLateConditional) {
    StartTimerThreads(reinterpret_cast<os::WindowHandle>(Handle()), bIncludeLateConditional);
    UpdateNextRuns();
    ShowNextActionBalloon();
}

void TfrmVesperonCenter::ShowNextActionBalloon() {
    std::string text, title;
    if (TrayIcon && NextActionBalloon(NextActionToActivate, AppTitle(), text, title))
        TrayIcon->ShowBalloon(text, title);
}

// While standing aside, the tip says why. Otherwise the quick timer that runs first among those
// with an armed thread wins: if timers at 10:00 and 10:05 exist but only the 10:05 one is armed,
// the tip names 10:05.
std::string TfrmVesperonCenter::GetTrayTip() {
    if (!m_scheduleAccess.Carries()) return m_scheduleAccess.TrayTip();
    TDateTime now = os::Current().Now();
    if (!QuickTimers.empty()) {
        const std::vector<std::string> armed = TimerThreadSections();
        const TQuickTimerRow* next = nullptr;
        for (const TQuickTimerRow& timer : QuickTimers)
            if (std::find(armed.begin(), armed.end(), timer.Section) != armed.end() &&
                (!next || timer.RunAt < next->RunAt))
                next = &timer;
        if (next) return QuickTimerTip(next->Behavior, next->RunAt, now);
    }
    // The first run as the next runs were last computed; only the clock text is new.
    return TrayTipText(m_tipRun, now, GetDayName(true, now));
}

LRESULT TfrmVesperonCenter::WMTrayIconNotify(forms::TMessage& Message) {
    // The tray icon's lParam carries the mouse message that happened on it.
    switch (static_cast<UINT>(Message.lParam)) {
        case WM_MOUSEMOVE:
            if (TrayIcon) TrayIcon->SetTipText(GetTrayTip());
            break;
        case WM_LBUTTONDBLCLK:
            ActionShowExecute();
            break;
        // The window must be in the foreground before TrackPopupMenu, or the menu won't close when
        // the user clicks elsewhere.
        case WM_RBUTTONDOWN: {
            ::SetForegroundWindow(Handle());
            ::BringWindowToTop(Handle());
            POINT cursor;
            ::GetCursorPos(&cursor);
            ::TrackPopupMenu(PopupMenuTrayIcon, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, Handle(),
                             nullptr);
            // Lets the menu close when the user clicks elsewhere.
            ::PostMessageA(Handle(), WM_NULL, 0, 0);
            break;
        }
        default:
            break;
    }
    return 0;
}

// Return values: kDesktopCommandTaken, a RunEventNow answer, or 0 when nothing was done.
LRESULT TfrmVesperonCenter::WMCopyData(forms::TMessage& Message) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.lParam);
    if (!data) return 0;
    // The text stops at the buffer's size even when no zero ends it.
    const std::string text = CopyDataText(data->lpData, data->cbData);
    const std::uintptr_t param = data->dwData;
    const auto traceStale = [&] {
        SendDebugAgentMsg(
            kUnit, kTraceLevelMain,
            "Received a command after its sender stopped waiting, left alone: " + text);
    };
    // A command of VesperonCmd is judged against its deadline once more right before it is
    // answered, and answered before it is carried out (ReplyMessage: its sender stops waiting
    // then), so that what VesperonCmd reports is what is done whatever the carrying out costs.
    // The message's data is not used once it is answered.
    const auto answerInTime = [&](std::uintptr_t answer) {
        if (CopyDataRequest(param, text, nullptr, os::Current().Now(), os::Current().TickMs()) ==
            TCopyDataRequest::Stale) {
            traceStale();
            return false;
        }
        ::ReplyMessage(static_cast<LRESULT>(answer));
        return true;
    };
    std::string section;
    // The first judgement uses the clock at arrival; a Run or Cancel is judged once more by
    // answerInTime just before it is answered.
    switch (CopyDataRequest(param, text, &section, os::Current().Now(), os::Current().TickMs())) {
        case TCopyDataRequest::Section:
            SendDebugAgentMsg(kUnit, kTraceLevelMain, "Received message, start the task " + text);
            ShowCountdown(text);
            break;
        case TCopyDataRequest::Cancel:
            // A Cancel that went stale in the meantime does nothing and ends in the final return
            // 0.
            if (!answerInTime(kDesktopCommandTaken)) break;
            // A countdown on screen that may be aborted is aborted, as its Abort button does.
            if (FrmCountdown && FrmCountdown->AbortIfAllowed())
                SendDebugAgentMsg(kUnit, kTraceLevelMain,
                                  "The countdown is aborted by VesperonCmd");
            // The event file is read again afterwards, as for Reload.
            ReloadEvents();
            // The sender already has its answer from ReplyMessage; this return value is ignored.
            return kDesktopCommandTaken;
        case TCopyDataRequest::Reload:
            // Reload is not answered early: the sender waits while the file is read.
            ReloadEvents();
            return kDesktopCommandTaken;
        case TCopyDataRequest::Run:
            // RunEventNow calls answerInTime only once the event was read and the countdown dialog
            // exists.
            return RunEventNow(section, answerInTime);
        case TCopyDataRequest::Stale:
            // VesperonCmd gave up waiting and said it was not done; a changed event file is
            // read by the watch all the same.
            traceStale();
            break;
        case TCopyDataRequest::Unknown:
            SendDebugAgentMsg(kUnit, kTraceLevelMain, "Received an unknown command " + text);
            break;
    }
    return 0;
}

// Returns true when the file was read again and the grid refilled, false when the file was held or
// unreadable. The timer passes false, which first tests whether the file is held.
bool TfrmVesperonCenter::ReloadEvents(bool WaitForAHeldFile) {
    SendDebugAgentMsg(kUnit, kTraceLevelMain, "The event file has changed: read it again");
    const std::string path = GetEventFilePath();
    const os::FileStamp stamp = EventFileStamp(path);
    // What is shown and armed stays until the changed file can be read: stopping the threads for
    // a file that can't be read would leave nothing armed.
    const auto unreadable = [&](const std::string& reason) {
        if (stamp != m_unreadableStamp)
            WriteLog("The changed event file can't be read (" + reason +
                     "): the events stay armed as they were until it can be read.");
        m_unreadableStamp = stamp;
        return false;
    };
    // A file held for as long as another process likes would hold the window up each second.
    // Held on one tick is most often another program's replace under way: said only when the
    // same file is still held on the next.
    if (!WaitForAHeldFile) {
        std::string text, reason;
        if (os::Current().ReadWholeFile(path, text, reason) == os::FileRead::Busy) {
            // On the first tick the file is held, its stamp is only noted and false is returned
            // quietly. If the same stamp is still held on the next tick, it is reported, and
            // unreadable logs each stamp only once.
            if (stamp == m_heldStamp) return unreadable(reason.empty() ? "unknown error" : reason);
            m_heldStamp = stamp;
            return false;
        }
    }
    // Once the file can be opened, the held stamp is forgotten.
    m_heldStamp = os::FileStamp();
    const TIniFile reader(path);
    if (reader.LoadStatus() == TIniLoad::Unreadable) return unreadable(reader.LoadError());
    // A readable file clears the unreadable stamp, so a later failure is logged again.
    m_unreadableStamp = os::FileStamp();
    m_eventFileSeen = stamp;
    const std::string selected = SelectedSection();
    LoadEventGrid();
    SelectSection(selected);
    // A program that stands aside arms nothing: the service carries the events out.
    if (!m_scheduleAccess.Carries()) return true;
    // Every event is armed afresh from the file as it is now; what was done today stays done.
    StopTimerThreads();
    RescanEvents(true);
    return true;
}

// Answers kDesktopRunUnreadable when the file can't be read or the event can't be copied,
// kDesktopRunNoSuchEvent when the section is missing, kDesktopCommandTaken once the countdown
// shows, and 0 when the dialog could not be made or the command went stale.
std::uintptr_t TfrmVesperonCenter::RunEventNow(
    const std::string& Section, const std::function<bool(std::uintptr_t)>& AnswerTaken) {
    const TIniFile reader(GetEventFilePath());
    TRecNextActionToActivate record;
    std::vector<std::string> toDo;
    // The to-do list lives in this call only, as does the record pointing to it.
    record.slToDo = &toDo;
    std::string reason;
    std::uintptr_t answer = kDesktopRunUnreadable;
    if (reader.LoadStatus() == TIniLoad::Unreadable) {
        reason = reader.LoadError();
    } else if (!reader.SectionExists(Section)) {
        reason = "there is no such event";
        answer = kDesktopRunNoSuchEvent;
    } else {
        try {
            CopySectionToRecord(reader, Section, record);
        } catch (const std::exception& error) {
            reason = error.what();
        }
    }
    if (!reason.empty()) {
        WriteLog("The shutdown event " + Section +
                 " can't be run now from the command line: " + reason);
        return answer;
    }
    // Runs inside ShowCountdown after the dialog exists and before it shows. The log line is
    // written only when the answer went out in time.
    const auto taken = [&] {
        if (AnswerTaken && !AnswerTaken(kDesktopCommandTaken)) return false;
        WriteLog("Task [" + record.strFLDTitle + "] is run now from the command line.");
        return true;
    };
    return ShowCountdown(Section, true, taken) ? kDesktopCommandTaken : 0;
}

// Returns false when the dialog can't be made or BeforeShow refuses; then nothing is shown.
bool TfrmVesperonCenter::ShowCountdown(const std::string& SectionName, bool RunNow,
                                       const std::function<bool()>& BeforeShow) {
    // The dialog is made once and kept. Its callbacks, set here, hold this form.
    if (!FrmCountdown) {
        FrmCountdown = std::make_unique<TFrmCountdown>();
        if (!FrmCountdown->Create(Handle())) {
            SendDebugAgentMsg(
                kUnit, kTraceLevelMain,
                "Can not create the countdown dialog, error " + std::to_string(::GetLastError()));
            FrmCountdown.reset();
            return false;
        }
        // A quick timer made from the countdown dialog is loaded into the grid and armed like one
        // made from the menu.
        FrmCountdown->OnQuickTimersChanged = [this](const std::string& Created) {
            LoadEventGrid();
            // A program that stands aside arms nothing: the service carries the timer out.
            if (!Created.empty() && m_scheduleAccess.Carries() &&
                RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), Created,
                                   rmNewEvent))
                ShowNextActionBalloon();
            UpdateNextRuns();
        };
        // A count that ended has made its occurrence done: the next runs move on.
        FrmCountdown->OnCountEnded = [this] { UpdateNextRuns(); };
    }
    if (BeforeShow && !BeforeShow()) return false;
    FrmCountdown->SectionName = SectionName;
    FrmCountdown->RunNow = RunNow;
    FrmCountdown->Show();
    UpdateNextRuns();  // its occurrence counts now
    return true;
}

// With CanExit set, FormCloseQuery lets the session end instead of hiding the window.
LRESULT TfrmVesperonCenter::WMQueryEndSession() {
    CanExit = true;
    return FormCloseQuery() ? TRUE : FALSE;
}

void TfrmVesperonCenter::ActionHideExecute() {
    CanExit = false;
    ::ShowWindow(Handle(), SW_HIDE);
    ShowHideBalloon();
}

// A minimized window is restored; a hidden one is just shown.
void TfrmVesperonCenter::ActionShowExecute() {
    ::ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(Handle());
    ::BringWindowToTop(Handle());
}

void TfrmVesperonCenter::ActionExitExecute() {
    // The posted WM_CLOSE passes FormCloseQuery because CanExit is now set.
    CanExit = true;
    ::PostMessageA(Handle(), WM_CLOSE, 0, 0);
}

void TfrmVesperonCenter::ActionNewActionExecute() {
    if (!MayChangeEventsOrSayWhy()) return;
    // NextSectionName is the name computed by the last LoadEventRows.
    TVesperonEntryResult result = OpenVesperonEntryForm(Handle(), NextSectionName, 0);
    // A cancelled dialog changed nothing, so nothing is read again.
    if (result.Cancelled != 0) return;
    LoadEventGrid();
    // The new event's row: the last one, unless the user sorted the grid.
    SelectSection(result.SectionName);
    // Only a carrying program arms the new event; otherwise the service picks it up from the file.
    if (m_scheduleAccess.Carries() &&
        RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), result.SectionName,
                           rmNewEvent))
        ShowNextActionBalloon();
    UpdateNextRuns();  // the event may be armed now
}

void TfrmVesperonCenter::ActionQuickTimerExecute() {
    if (!MayChangeEventsOrSayWhy()) return;
    TFrmQuickTimer dialog;
    ::SetForegroundWindow(Handle());
    // Anything but OK leaves the events as they are.
    if (dialog.ShowModal(Handle()) != IDOK) return;
    std::string section, error;
    if (!CreateQuickTimer(dialog.Timer, section, error)) {
        ShowMsgBox(16, error);
        return;
    }
    LoadEventGrid();
    SelectSection(section);
    // Written for the service all the same when this program stands aside.
    if (m_scheduleAccess.Carries() &&
        RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), section, rmNewEvent))
        ShowNextActionBalloon();
    UpdateNextRuns();
}

void TfrmVesperonCenter::ActionCancelQuickTimerExecute() {
    std::vector<std::string> sections;
    std::string error;
    // A quick timer whose count is on screen is not carried out either (one waiting behind
    // another count is not counted once its section is gone).
    if (FrmCountdown) FrmCountdown->CancelQuickTimerCount();
    if (!CancelQuickTimers(sections, error)) {
        ShowMsgBox(16, error);
        return;
    }
    LoadEventGrid();
    // Each removed quick timer's thread is dropped, but only while this program carries the
    // events.
    if (m_scheduleAccess.Carries())
        for (const std::string& section : sections)
            RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), section,
                               rmDeletedEvent);
    if (TrayIcon) TrayIcon->SetTipText(GetTrayTip());
}

void TfrmVesperonCenter::ActionEditActionExecute() {
    // Without an event row there is nothing to edit.
    std::string section = SelectedSection();
    if (section.empty()) return;
    if (!MayChangeEventsOrSayWhy()) return;
    // The rights are checked before the password, so a user who may not change the events is never
    // asked for one.
    if (!CheckEventPassword(section)) return;
    TVesperonEntryResult result = OpenVesperonEntryForm(Handle(), section, 1);
    if (result.Cancelled != 0) return;
    LoadEventGrid();
    SelectSection(section);
    if (m_scheduleAccess.Carries() &&
        RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), section, rmEditedEvent))
        ShowNextActionBalloon();
    UpdateNextRuns();  // the event may be armed now, or no longer
}

void TfrmVesperonCenter::ActionDelActionExecute() {
    std::string section = SelectedSection();
    if (section.empty()) return;
    if (!MayChangeEventsOrSayWhy()) return;
    if (!CheckEventPassword(section)) return;
    // No is the default button, so Enter does not delete.
    if (::MessageBoxA(forms::Application().Handle(), "Do you want to delete the selected entry?",
                      "Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    std::string path = GetEventFilePath(), reason;
    const TSaveResult result = DeleteEventFromFile(path, section, &reason);
    if (result != TSaveResult::Saved) {
        ShowMsgBox(16, SaveFailureMessage(result, path, reason));
        return;
    }
    LoadEventGrid();
    // The deleted event's thread is dropped; the grid was reloaded from the file just above.
    if (m_scheduleAccess.Carries())
        RefreshTimerThread(reinterpret_cast<os::WindowHandle>(Handle()), section, rmDeletedEvent);
}

// True when the event has no password. Otherwise the answer is the modal password dialog's result;
// the dialog is made fresh each time and dropped after.
bool TfrmVesperonCenter::CheckEventPassword(const std::string& SectionName) {
    std::string password;
    if (!ReadEventPasswordProtection(TIniFile(GetEventFilePath()), SectionName, password))
        return true;
    if (!FrmPassword) FrmPassword = std::make_unique<TFrmPassword>();
    FrmPassword->ExpectedPassword = password;
    FrmPassword->ShowModal(Handle());
    bool accepted = FrmPassword->PasswordAccepted;
    FrmPassword.reset();
    return accepted;
}

void TfrmVesperonCenter::ActionAboutExecute() {
    if (!FrmAbout) FrmAbout = std::make_unique<TFrmAbout>();
    FrmAbout->ShowModal(Handle());
    FrmAbout.reset();
}

// Gives the printing commands the rows in the order the grid shows them, with column widths as
// they are now.
TGridPrintData TfrmVesperonCenter::GridPrintData() {
    TGridPrintData data;
    data.Title = m_printTitle;
    const int dpi = forms::ScreenDpi();
    for (int c = 0; c < kGridColumns; ++c) {
        data.ColumnCaptions.push_back(kGridTitles[c]);
        // Widths go back to 96 DPI: a 150-pixel column at 144 DPI prints as 100.
        data.ColumnWidths.push_back(::MulDiv(StringGridMain.ColumnWidth(c), 96, dpi));
    }
    for (const TEventGridRow& row : m_rows) {
        // A disabled event's title cell (row index, column 1) prints struck through, as on screen.
        if (!row.Enabled) data.StruckOut.insert({static_cast<int>(data.Rows.size()), 1});
        data.Rows.emplace_back(std::begin(row.Cells), std::end(row.Cells));
    }
    data.FixedCols = 1;
    return data;
}

void TfrmVesperonCenter::ActionCopyToClipboardExecute() {
    std::string text = GridClipboardText(m_rows);
    if (!::OpenClipboard(Handle())) {
        SendDebugAgentMsg(kUnit, kTraceLevelMain,
                          "Can not open the clipboard, error " + std::to_string(::GetLastError()));
        return;
    }
    ::EmptyClipboard();
    // Room for the text and its ending zero, which CF_TEXT needs.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (memory) {
        void* target = ::GlobalLock(memory);
        std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char*>(target));
        ::GlobalUnlock(memory);
        // Once SetClipboardData succeeds the clipboard owns the memory; it is freed here only when
        // that call fails.
        if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

// --- Immediate power actions and hot keys
// ---------------------------------------------------------

void TfrmVesperonCenter::BindShutdownActions() {
    const int tags[] = {IDA_ActionLogOffSafely,  IDA_ActionPowerOffSafely,
                        IDA_ActionRebootSafely,  IDA_ActionShutdownSafely,
                        IDA_ActionLogOffByForce, IDA_ActionPowerOffByForce,
                        IDA_ActionRebootByForce, IDA_ActionShutdownByForce,
                        IDA_ActionHibernate,     IDA_ActionSuspend};
    // Tags 1 to 10 follow the order above, e.g. Reboot Safely gets 3. DoShutdownBehavior receives
    // the tag.
    for (int i = 0; i < 10; ++i) ActionList1.Find(tags[i])->Tag = i + 1;
    // Every action of the power category runs ShutdownActionExecute from here on.
    for (auto& action : ActionList1.Actions())
        if (action->Category == kShutDownCategory)
            action->OnExecute = [this](forms::TAction& Sender) { ShutdownActionExecute(Sender); };
}

void TfrmVesperonCenter::UnbindShutdownActions() {
    for (auto& action : ActionList1.Actions())
        if (action->Category == kShutDownCategory) action->OnExecute = nullptr;
}

void TfrmVesperonCenter::ShutdownActionExecute(forms::TAction& Sender) {
    DoShutdownBehavior(Sender.Tag);
}

void TfrmVesperonCenter::RegisterHotKeys() {
    for (int i = 0; i < 8; ++i) {
        m_hotKeyAtoms[i] = ::GlobalAddAtomA(kHotKeys[i].AtomName);
        // A global atom lies between 0xC000 and 0xFFFF, so subtracting 0xC000 gives an id in the
        // range an application may use: atom 0xC123 becomes id 0x123.
        m_hotKeyIds[i] = static_cast<int>(m_hotKeyAtoms[i]) - 0xC000;
        // A key another program holds stays without effect.
        ::RegisterHotKey(Handle(), m_hotKeyIds[i], kHotKeys[i].Modifiers, kHotKeys[i].Key);
    }
}

void TfrmVesperonCenter::UnregisterHotKeys() {
    for (int i = 0; i < 8; ++i) {
        // Atoms of 0 are skipped and each one is reset after it is freed, so a second call does
        // nothing.
        if (!m_hotKeyAtoms[i]) continue;
        ::UnregisterHotKey(Handle(), m_hotKeyIds[i]);
        ::GlobalDeleteAtom(m_hotKeyAtoms[i]);
        m_hotKeyAtoms[i] = 0;
    }
}

LRESULT TfrmVesperonCenter::WMHotKey(forms::TMessage& Message) {
    // A WM_HOTKEY's lParam has the modifiers in its low word and the virtual key in its high word.
    int behavior = HotKeyBehavior(LOWORD(Message.lParam), HIWORD(Message.lParam));
    // A combination that maps to no power action returns 0 and does nothing.
    if (behavior == 0) return 0;
    DoShutdownBehavior(behavior);
    return 1;
}

// --- TFormBase
// ------------------------------------------------------------------------------------

std::string TfrmVesperonCenter::GetCaption() {
    return Caption();
}

TFormBounds TfrmVesperonCenter::GetBounds() {
    // The window's rectangle in screen coordinates, given as left, top, width and height.
    RECT rect{};
    ::GetWindowRect(Handle(), &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void TfrmVesperonCenter::SetHeight(int Height) {
    // Changes only the height; the position and the width stay as they are.
    TFormBounds b = GetBounds();
    ::SetWindowPos(Handle(), nullptr, 0, 0, b.Width, Height, SWP_NOMOVE | SWP_NOZORDER);
}

// Moves the window sideways; its size and top stay.
void TfrmVesperonCenter::SetLeft(int Left) {
    TFormBounds b = GetBounds();
    ::SetWindowPos(Handle(), nullptr, Left, b.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TfrmVesperonCenter::SetTop(int Top) {
    TFormBounds b = GetBounds();
    ::SetWindowPos(Handle(), nullptr, b.Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TfrmVesperonCenter::SetWidth(int Width) {
    TFormBounds b = GetBounds();
    ::SetWindowPos(Handle(), nullptr, 0, 0, Width, b.Height, SWP_NOMOVE | SWP_NOZORDER);
}

void TfrmVesperonCenter::CentreOnScreen() {
    // Centres the window in the work area, which leaves out the taskbar. In a 1920-wide area, an
    // 800-wide window starts at 560.
    TFormBounds b = GetBounds();
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - b.Width) / 2,
                   work.top + (work.bottom - work.top - b.Height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
}
