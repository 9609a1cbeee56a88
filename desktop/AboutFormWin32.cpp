/*
 * Shows the about box as a Win32 dialog and implements TAboutView over its controls. The
 * constructor registers the message and command handlers. WM_INITDIALOG runs FormCreate, which
 * attaches the controls, lays them out for the screen's DPI, makes the fonts and pictures and the
 * link tooltips, then calls the shared ShowProductInfo, which calls back SetText,
 * ShowProductPicture and ProcessMessages. The banner is owner-drawn with the slogan label's text
 * painted over it. The two link labels get blue text, a hand cursor, and open their own text
 * through the shell when clicked. The destructor destroys the window before deleting the fonts and
 * bitmaps it used.
 */
#include "desktop/AboutFormWin32.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "common/DebugAgentUnit.h"
#include "common/ShellUnit.h"
#include "desktop/AboutFormRes.h"
#include "desktop/VerInfoUnit.h"
#include "platform/Os.h"
#include "platform/forms/Application.h"

std::unique_ptr<TFrmAbout> FrmAbout;

namespace {

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

HFONT MakeFont(const char* Face, int Points, bool Bold, bool Italic, bool Underline,
               BYTE Family = FF_DONTCARE) {
    LOGFONTA lf{};
    // A negative height asks for that character height in pixels: 8 points at 96 DPI is MulDiv(8,
    // 96, 72) = 11, so -11.
    lf.lfHeight = -::MulDiv(Points, forms::ScreenDpi(), 72);
    lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = Italic;
    lf.lfUnderline = Underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>(VARIABLE_PITCH | Family);
    // An empty face name leaves the choice to the font mapper, which then goes by the family bits
    // set above.
    lstrcpynA(lf.lfFaceName, Face, LF_FACESIZE);
    return ::CreateFontIndirectA(&lf);
}

// The installed font families with their family kind (FF_SCRIPT, FF_SWISS, ...).
std::vector<std::pair<std::string, BYTE>> FontFamilies() {
    std::vector<std::pair<std::string, BYTE>> families;
    HDC dc = ::GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) -> int {
            auto* list = reinterpret_cast<std::vector<std::pair<std::string, BYTE>>*>(param);
            // The family kind is the high nibble of lfPitchAndFamily.
            list->emplace_back(font->lfFaceName, static_cast<BYTE>(font->lfPitchAndFamily & 0xF0));
            return 1;
        },
        reinterpret_cast<LPARAM>(&families), 0);
    ::ReleaseDC(nullptr, dc);
    return families;
}

// A script face for the slogan: a usual one of Windows when installed, else any script font,
// else whatever the font mapper gives for the script family.
std::string ScriptFace() {
    const auto families = FontFamilies();
    // Faces are tried in this order of preference, each against the whole list.
    for (const char* wanted : {"Segoe Script", "Monotype Corsiva", "Brush Script MT", "Script"})
        for (const auto& family : families)
            if (family.first == wanted) return wanted;
    for (const auto& family : families)
        if (family.second == FF_SCRIPT && family.first[0] != '@') return family.first;
    return "";
}

// Where the form's controls go, in pixels at 96 DPI: the banner across the top, the product
// picture at the left below it, the labels beside the picture, the notice and OK at the bottom.
struct TPlace {
    int Id, Left, Top, Width, Height;
};
constexpr int kClientWidth = 424, kClientHeight = 330;
// The slogan's place lies inside the banner because the banner draws the slogan itself at that
// rectangle.
constexpr TPlace kLayout[] = {
    {IDC_ImageBanner, 0, 0, 424, 188},         {IDC_lblSlogan, 0, 96, 424, 40},
    {IDC_ImageProduct, 8, 196, 96, 96},        {IDC_LabelTitle, 116, 194, 300, 18},
    {IDC_LabelVerInfo, 116, 213, 300, 15},     {IDC_LabelCopyRight, 116, 228, 300, 15},
    {IDC_LabelTechSupport, 116, 243, 300, 15}, {IDC_labelURL, 116, 258, 300, 15},
    {IDC_Panel1, 116, 274, 300, 20},           {IDC_Bevel1, 8, 298, 408, 2},
    {IDC_LabelLegalNotice, 8, 303, 322, 26},   {IDC_BitBtnOk, 340, 304, 76, 23},
};

// Gives the dialog its client size and its controls their places, scaled to the screen's DPI,
// and centres it on its monitor's work area again.
void LayOut(HWND Dialog) {
    using forms::ScaleToDpi;
    for (const auto& place : kLayout)
        ::SetWindowPos(::GetDlgItem(Dialog, place.Id), nullptr, ScaleToDpi(place.Left),
                       ScaleToDpi(place.Top), ScaleToDpi(place.Width), ScaleToDpi(place.Height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    // The client size is turned into a window size with the dialog's own styles and no menu.
    RECT frame{0, 0, ScaleToDpi(kClientWidth), ScaleToDpi(kClientHeight)};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(Dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(Dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoA(::MonitorFromWindow(Dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    // Centred on the work area: a 1920-pixel-wide work area at left 0 and a 460-pixel dialog give
    // a left edge of 730.
    const RECT& work = monitor.rcWork;
    ::SetWindowPos(Dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

constexpr const char* kUnit = "TFrmAbout";

// A bitmap of the program's resources, stretched to the size of Control's client area; null
// (and a trace line) when it can't be loaded.
HBITMAP LoadPicture(int Id, HWND Control) {
    RECT rc{};
    ::GetClientRect(Control, &rc);
    // The bitmap is stretched at load time to the control's client size, which LayOut has already
    // scaled.
    auto bitmap =
        static_cast<HBITMAP>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(Id),
                                          IMAGE_BITMAP, rc.right, rc.bottom, LR_CREATEDIBSECTION));
    if (!bitmap)
        SendDebugAgentMsg(kUnit, kTraceLevel,
                          "Can not load the picture " + std::to_string(Id) + ", error " +
                              std::to_string(::GetLastError()));
    return bitmap;
}

}  // namespace

TFrmAbout::TFrmAbout() : forms::TDialog(IDD_FrmAbout) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) {
        FormCreate();
        // TRUE lets the dialog give the default focus itself.
        return TRUE;
    });
    OnMessage(WM_DESTROY, [this](forms::TMessage&) {
        FormDestroy();
        return 0;
    });
    OnCommand(IDC_labelURL, [this](int code) {
        if (code == STN_CLICKED) labelURLClick();
    });
    OnCommand(IDC_LabelTechSupport, [this](int code) {
        if (code == STN_CLICKED) LabelTechSupportClick();
    });
    OnCommand(IDC_BitBtnOk, [this](int code) {
        if (code == BN_CLICKED) BitBtnOkClick();
    });
    // The form sees the keys first: Esc reaches it as the dialog's Cancel command, as does the
    // close box.
    OnCommand(IDCANCEL, [this](int) { FormKeyPress(27); });
    OnMessage(WM_DRAWITEM, [this](forms::TMessage& m) {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
        // Only the banner is drawn here; FALSE leaves any other owner-drawn item to the default
        // handling.
        if (item.CtlID != IDC_ImageBanner) return FALSE;
        DrawBanner(item);
        return TRUE;
    });
    OnMessage(WM_CTLCOLORSTATIC, [this](forms::TMessage& m) {
        return ColorStatic(reinterpret_cast<HDC>(m.wParam), reinterpret_cast<HWND>(m.lParam));
    });
    OnMessage(WM_SETCURSOR, [this](forms::TMessage& m) -> LRESULT {
        // wParam is the window under the cursor; only the two links get the hand.
        if (IsLink(reinterpret_cast<HWND>(m.wParam))) {
            ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
            return TRUE;
        }
        return ::DefWindowProcA(Handle(), m.Msg, m.wParam, m.lParam);
    });
}

TFrmAbout::~TFrmAbout() {
    // The window goes first, so that no control still uses a font or bitmap when it is deleted.
    Destroy();
    for (HFONT font : {m_sloganFont, m_titleFont, m_textFont, m_linkFont, m_smallFont})
        if (font) ::DeleteObject(font);
    for (HBITMAP bitmap : {m_banner, m_product})
        if (bitmap) ::DeleteObject(bitmap);
}

void TFrmAbout::FormCreate() {
    HWND dialog = Handle();
    // The controls must be attached before CreateFonts, LoadPicture and AddHint use their handles.
    ImageBanner.Attach(dialog, IDC_ImageBanner);
    lblSlogan.Attach(dialog, IDC_lblSlogan);
    ImageProduct.Attach(dialog, IDC_ImageProduct);
    LabelTitle.Attach(dialog, IDC_LabelTitle);
    LabelVerInfo.Attach(dialog, IDC_LabelVerInfo);
    LabelCopyRight.Attach(dialog, IDC_LabelCopyRight);
    LabelTechSupport.Attach(dialog, IDC_LabelTechSupport);
    labelURL.Attach(dialog, IDC_labelURL);
    Panel1.Attach(dialog, IDC_Panel1);
    LabelLegalNotice.Attach(dialog, IDC_LabelLegalNotice);
    BitBtnOk.Attach(dialog, IDC_BitBtnOk);

    LayOut(dialog);
    CreateFonts();
    // The banner bitmap is not given to any control; DrawBanner stretches it on each paint.
    m_banner = LoadPicture(IDB_AboutBanner, ImageBanner.Handle());
    m_product = LoadPicture(IDB_AboutProduct, ImageProduct.Handle());
    ::SendMessageA(ImageProduct.Handle(), STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(m_product));

    m_hints = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
    // Without the tooltip window the form still works; AddHint then does nothing.
    if (!m_hints)
        SendDebugAgentMsg(kUnit, kTraceLevel,
                          "Can not create the hints, error " + std::to_string(::GetLastError()));
    AddHint(LabelTechSupport, "Write mail to tech suport");
    AddHint(labelURL, "Visit web site");

    // The texts are filled last, once the controls have their fonts and places.
    ShowProductInfo();
}

void TFrmAbout::FormDestroy() {
    // Reset to null so that a second destroy does nothing.
    if (m_hints) ::DestroyWindow(m_hints);
    m_hints = nullptr;
}

void TFrmAbout::CreateFonts() {
    m_sloganFont = MakeFont(ScriptFace().c_str(), 16, true, true, false, FF_SCRIPT);
    m_titleFont = MakeFont("Arial", 10, true, false, false);
    m_textFont = MakeFont("Arial", 8, false, false, false);
    m_linkFont = MakeFont("Arial", 8, false, false, true);
    m_smallFont = MakeFont("Arial", 7, false, false, false);
    lblSlogan.SetFont(m_sloganFont);
    LabelTitle.SetFont(m_titleFont);
    LabelVerInfo.SetFont(m_textFont);
    LabelCopyRight.SetFont(m_textFont);
    LabelTechSupport.SetFont(m_linkFont);
    labelURL.SetFont(m_linkFont);
    LabelLegalNotice.SetFont(m_smallFont);
}

void TFrmAbout::AddHint(forms::TControl& Control, const char* Text) {
    if (!m_hints) return;
    TTTOOLINFOA tool{};
    // The older structure size, which tooltip controls of both common-control versions accept.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // uId is the control's handle, so the hint covers the whole control. The tooltip subclasses
    // the control to see its mouse messages, so no relaying is needed.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Control.Handle());
    tool.lpszText = const_cast<char*>(Text);
    ::SendMessageA(m_hints, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void TFrmAbout::ShowProductInfo() {
    ::ShowProductInfo(*this, os::Current().ProgramFilePath(), forms::Application().GetTitle(),
                      VersionResourceSystem());
}

void TFrmAbout::SetText(TAboutText which, const std::string& text) {
    switch (which) {
        case TAboutText::Caption:
            SetCaption(text);
            break;
        case TAboutText::Panel:
            Panel1.SetText(text);
            break;
        case TAboutText::VerInfo:
            LabelVerInfo.SetText(text);
            // Measured after the text is set, since only the final text decides the font.
            FitToWidth(LabelVerInfo);
            break;
        case TAboutText::CopyRight:
            LabelCopyRight.SetText(text);
            break;
        case TAboutText::Title:
            LabelTitle.SetText(text);
            break;
        case TAboutText::URL:
            labelURL.SetText(text);
            break;
        case TAboutText::TechSupport:
            LabelTechSupport.SetText(text);
            break;
        case TAboutText::Slogan:
            lblSlogan.SetText(text);
            ::InvalidateRect(ImageBanner.Handle(), nullptr, FALSE);
            break;
    }
}

void TFrmAbout::FitToWidth(forms::TControl& Label) {
    // A long date format of the user's locale, or a wide stand-in for Arial, may not fit the
    // label in one line: a smaller size of the font then keeps the line whole.
    RECT box{};
    ::GetClientRect(Label.Handle(), &box);
    const std::string text = Label.Text();
    HDC dc = ::GetDC(Label.Handle());
    HGDIOBJ old = ::SelectObject(dc, m_textFont);
    RECT need{};
    ::DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(Label.Handle(), dc);
    // The width the text needs in m_textFont is compared with the label's client width. For
    // example, a 300-pixel label whose text needs 320 gets m_smallFont.
    Label.SetFont(need.right > box.right ? m_smallFont : m_textFont);
}

void TFrmAbout::ShowProductPicture() {
    ImageProduct.SetVisible(true);
}

void TFrmAbout::ProcessMessages() {
    forms::Application().ProcessMessages();
}

void TFrmAbout::labelURLClick() {
    // The URL label's text is opened with the Open verb.
    ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), "Open", labelURL.Text().c_str(),
                     nullptr, nullptr, SW_SHOWNORMAL);
}

void TFrmAbout::LabelTechSupportClick() {
    // A null verb runs the default verb on the text "MailTo: " plus the address.
    ShellExecuteFile(reinterpret_cast<os::WindowHandle>(Handle()), nullptr,
                     LabelTechSupport.Text().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TFrmAbout::BitBtnOkClick() {
    Close(IDOK);
}

void TFrmAbout::FormKeyPress(char Key) {
    // Only Esc closes the box here; the Cancel command always passes 27.
    if (Key == 27) Close(IDCANCEL);
}

void TFrmAbout::Close(INT_PTR Result) {
    // A modal box ends its modal loop with Result, which the caller then receives; a modeless one
    // is destroyed.
    if (IsModal())
        EndModal(Result);
    else
        Destroy();
}

bool TFrmAbout::IsLink(HWND Control) const {
    // A null handle never counts as a link, even if an unattached control's handle is also null.
    return Control && (Control == labelURL.Handle() || Control == LabelTechSupport.Handle());
}

LRESULT TFrmAbout::ColorStatic(HDC Dc, HWND Control) {
    if (!IsLink(Control)) return 0;  // the dialog's own colours
    ::SetTextColor(Dc, kBlue);
    ::SetBkMode(Dc, TRANSPARENT);
    // The text is drawn transparently on the button-face brush so that the links match the dialog.
    // A system colour brush is not deleted.
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void TFrmAbout::DrawBanner(const DRAWITEMSTRUCT& Item) {
    const RECT& rc = Item.rcItem;
    if (m_banner) {
        BITMAP info{};
        ::GetObjectA(m_banner, sizeof info, &info);
        HDC memory = ::CreateCompatibleDC(Item.hDC);
        HGDIOBJ old = ::SelectObject(memory, m_banner);
        ::SetStretchBltMode(Item.hDC, HALFTONE);
        ::StretchBlt(Item.hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory, 0,
                     0, info.bmWidth, info.bmHeight, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    } else {
        ::FillRect(Item.hDC, &rc, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    // The slogan in lblSlogan's place, with a dark shadow so that it reads on the sky.
    RECT text{};
    ::GetWindowRect(lblSlogan.Handle(), &text);
    ::MapWindowPoints(nullptr, Item.hwndItem, reinterpret_cast<POINT*>(&text), 2);
    const std::string slogan = lblSlogan.Text();
    HGDIOBJ oldFont = ::SelectObject(Item.hDC, m_sloganFont);
    ::SetBkMode(Item.hDC, TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The shadow is drawn 2 pixels right and down in black first, and the yellow text is drawn
    // over it.
    RECT shadow = text;
    ::OffsetRect(&shadow, 2, 2);
    ::SetTextColor(Item.hDC, RGB(0, 0, 0));
    ::DrawTextA(Item.hDC, slogan.c_str(), -1, &shadow, format);
    ::SetTextColor(Item.hDC, kYellow);
    ::DrawTextA(Item.hDC, slogan.c_str(), -1, &text, format);
    ::SelectObject(Item.hDC, oldFont);
}
