#include "desktop/GridPrintWin32.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/DebugAgentUnit.h"
#include "platform/Os.h"

namespace {

constexpr const char* kUnitName = "GridPrint";
constexpr const char* kDocumentName = "Vesperon";
constexpr const char* kCaption = "Vesperon";

void Trace(const std::string& text) {
    SendDebugAgentMsg(kUnitName, kTraceLevel, text);
}

void ShowMessage(HWND owner, const std::string& text, unsigned icon) {
    os::Current().ShowMessageBox(reinterpret_cast<os::WindowHandle>(owner), text, kCaption,
                                 os::kMbOk | icon);
}

// --- The printer to print on ---------------------------------------------------------------------

// A printer as the common dialogs hand it over: its DEVMODE and DEVNAMES blocks.
class TPrinterChoice {
  public:
    TPrinterChoice() = default;
    ~TPrinterChoice() { Free(); }
    TPrinterChoice(const TPrinterChoice&) = delete;
    TPrinterChoice& operator=(const TPrinterChoice&) = delete;

    // Takes the default printer, turned to the orientation; false when there is none.
    bool LoadDefault(TPrintOrientation orientation) {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        pd.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
        if (!::PrintDlgA(&pd)) {
            const DWORD code = ::CommDlgExtendedError();
            if (code != PDERR_NODEFAULTPRN && code != PDERR_NODEVICES)
                Trace("PrintDlgA for the default printer failed, error " + std::to_string(code));
            return false;
        }
        Take(pd);
        SetOrientation(orientation);
        return true;
    }

    // The print dialog on this printer; a printer DC, or null when cancelled (error 0) or when
    // the dialog failed (error set).
    HDC ShowPrintDialog(HWND owner, DWORD& error) {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = owner;
        pd.hDevMode = m_devMode;
        pd.hDevNames = m_devNames;
        pd.Flags = PD_RETURNDC | PD_ALLPAGES | PD_NOPAGENUMS | PD_NOSELECTION |
                   PD_USEDEVMODECOPIESANDCOLLATE | PD_NOWARNING;
        pd.nCopies = 1;
        const BOOL ok = ::PrintDlgA(&pd);
        error = ok ? 0 : ::CommDlgExtendedError();
        Keep(pd);
        return ok ? pd.hDC : nullptr;
    }

    // The printer set-up dialog (printer, paper, orientation); false when cancelled.
    bool ShowSetupDialog(HWND owner) {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = owner;
        pd.hDevMode = m_devMode;
        pd.hDevNames = m_devNames;
        pd.Flags = PD_PRINTSETUP | PD_NOWARNING;
        const BOOL ok = ::PrintDlgA(&pd);
        if (!ok && ::CommDlgExtendedError() != 0)
            Trace("Printer set-up failed, error " + std::to_string(::CommDlgExtendedError()));
        Keep(pd);
        return ok != FALSE;
    }

    // An information context of the printer, for measuring; null on failure.
    HDC CreateInformationContext() const {
        if (!m_devNames) return nullptr;
        auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_devNames));
        const char* base = reinterpret_cast<const char*>(names);
        auto* mode = m_devMode ? static_cast<DEVMODEA*>(::GlobalLock(m_devMode)) : nullptr;
        HDC dc =
            ::CreateICA(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode);
        if (mode) ::GlobalUnlock(m_devMode);
        ::GlobalUnlock(m_devNames);
        if (!dc) Trace("CreateICA failed, error " + std::to_string(::GetLastError()));
        return dc;
    }

    bool Empty() const { return !m_devNames; }

  private:
    void Take(const PRINTDLGA& pd) {
        Free();
        m_devMode = pd.hDevMode;
        m_devNames = pd.hDevNames;
    }
    // The dialogs may free and replace the blocks they were given.
    void Keep(const PRINTDLGA& pd) {
        m_devMode = pd.hDevMode;
        m_devNames = pd.hDevNames;
    }
    void SetOrientation(TPrintOrientation orientation) {
        if (!m_devMode) return;
        auto* mode = static_cast<DEVMODEA*>(::GlobalLock(m_devMode));
        if (!mode) return;
        mode->dmFields |= DM_ORIENTATION;
        mode->dmOrientation = orientation == TPrintOrientation::Landscape
                                  ? static_cast<short>(DMORIENT_LANDSCAPE)
                                  : static_cast<short>(DMORIENT_PORTRAIT);
        ::GlobalUnlock(m_devMode);
    }
    void Free() {
        if (m_devMode) ::GlobalFree(m_devMode);
        if (m_devNames) ::GlobalFree(m_devNames);
        m_devMode = m_devNames = nullptr;
    }

    HGLOBAL m_devMode = nullptr;
    HGLOBAL m_devNames = nullptr;
};

// Prints on a printer the user confirmed in the print dialog, reporting failures.
void PrintWithDialog(HWND owner, TPrinterChoice& printer, const TGridPrintData& data,
                     const TGridPrintSettings& settings) {
    DWORD dialogError = 0;
    HDC dc = printer.ShowPrintDialog(owner, dialogError);
    if (!dc) {
        if (dialogError == 0) return;  // cancelled by the user
        Trace("PrintDlgA failed, error " + std::to_string(dialogError));
        if (dialogError == PDERR_NODEFAULTPRN || dialogError == PDERR_NODEVICES)
            ShowMessage(owner, kNoPrinterText, os::kMbIconExclamation);
        else
            ShowMessage(owner,
                        std::string(kPrintFailedText) + "the print dialog failed (error " +
                            std::to_string(dialogError) + ").",
                        os::kMbIconStop);
        return;
    }
    std::string error;
    if (!PrintGridPages(dc, data, settings, error))
        ShowMessage(owner, kPrintFailedText + error, os::kMbIconStop);
    ::DeleteDC(dc);
}

}  // namespace

// --- Settings in the registry --------------------------------------------------------------------

TGridPrintSettings LoadGridPrintSettings(const std::string& key) {
    std::map<std::string, std::string> values;
    HKEY handle;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
        for (const auto& field : GridPrintSettingsToValues(TGridPrintSettings())) {
            char buffer[256];
            DWORD type = 0, size = sizeof buffer - 1;
            if (::RegQueryValueExA(handle, field.first.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;  // missing or foreign values keep their defaults
            buffer[size] = '\0';
            values[field.first] = buffer;  // stops at the terminating NUL, if stored
        }
        ::RegCloseKey(handle);
    }
    return GridPrintSettingsFromValues(values);
}

bool SaveGridPrintSettings(const TGridPrintSettings& settings, const std::string& key) {
    HKEY handle;
    LONG rc = ::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &handle, nullptr);
    if (rc != ERROR_SUCCESS) {
        Trace("Failed to create the print settings key, error " + std::to_string(rc));
        return false;
    }
    bool ok = true;
    for (const auto& value : GridPrintSettingsToValues(settings)) {
        rc = ::RegSetValueExA(handle, value.first.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.second.c_str()),
                              static_cast<DWORD>(value.second.size() + 1));
        if (rc != ERROR_SUCCESS) {
            Trace("Failed to write the print setting " + value.first + ", error " +
                  std::to_string(rc));
            ok = false;
        }
    }
    ::RegCloseKey(handle);
    return ok;
}

// --- Fonts and measuring -------------------------------------------------------------------------

TGdiPrintFonts::TGdiPrintFonts(const TGridPrintSettings& settings, int dpiY) {
    auto make = [dpiY](const TPrintFontSpec& spec, int extraPoints, bool bold) {
        return ::CreateFontA(-::MulDiv(spec.Size + extraPoints, dpiY, 72), 0, 0, 0,
                             bold ? FW_BOLD : FW_NORMAL, spec.Italic, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, spec.Name.c_str());
    };
    // The title is the header font two points larger and bold; the footer the cell font.
    m_fonts[static_cast<int>(TPrintFont::Title)] = make(settings.HeaderFont, 2, true);
    m_fonts[static_cast<int>(TPrintFont::Header)] =
        make(settings.HeaderFont, 0, settings.HeaderFont.Bold);
    m_fonts[static_cast<int>(TPrintFont::Cell)] =
        make(settings.CellFont, 0, settings.CellFont.Bold);
    m_fonts[static_cast<int>(TPrintFont::Footer)] =
        make(settings.CellFont, 0, settings.CellFont.Bold);
}

TGdiPrintFonts::~TGdiPrintFonts() {
    for (HFONT font : m_fonts)
        if (font) ::DeleteObject(font);
}

TGdiPrintMeasure::TGdiPrintMeasure(HDC dc, const TGridPrintSettings& settings, int dpiY)
    : m_dc(dc), m_fonts(settings, dpiY) {}

TGdiPrintMeasure::~TGdiPrintMeasure() {
    if (m_original) ::SelectObject(m_dc, m_original);
}

void TGdiPrintMeasure::Select(TPrintFont font) {
    HGDIOBJ previous = ::SelectObject(m_dc, m_fonts.Get(font));
    if (!m_original) m_original = previous;
}

int TGdiPrintMeasure::TextWidth(TPrintFont font, const std::string& text) {
    Select(font);
    SIZE size = {};
    if (!::GetTextExtentPoint32A(m_dc, text.c_str(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

int TGdiPrintMeasure::LineHeight(TPrintFont font) {
    int& height = m_heights[static_cast<int>(font)];
    if (height < 0) {
        Select(font);
        TEXTMETRICA tm = {};
        height = ::GetTextMetricsA(m_dc, &tm) ? tm.tmHeight + tm.tmExternalLeading : 1;
    }
    return height;
}

// --- Layout and drawing --------------------------------------------------------------------------

TPrintPageGeometry PrinterPageGeometry(HDC printer) {
    TPrintPageGeometry page;
    page.Width = ::GetDeviceCaps(printer, PHYSICALWIDTH);
    page.Height = ::GetDeviceCaps(printer, PHYSICALHEIGHT);
    page.DpiX = ::GetDeviceCaps(printer, LOGPIXELSX);
    page.DpiY = ::GetDeviceCaps(printer, LOGPIXELSY);
    return page;
}

TGridPrintLayout LayoutGridPrintOn(HDC measureDc, const TPrintPageGeometry& page,
                                   const TGridPrintData& data, const TGridPrintSettings& settings) {
    TGdiPrintMeasure measure(measureDc, settings, page.DpiY);
    return LayoutGridPrint(data, settings, page, measure, Now());
}

void DrawGridPrintPage(HDC dc, const TGridPrintLayout& layout, int index,
                       const TGridPrintSettings& settings) {
    if (index < 0 || index >= static_cast<int>(layout.Pages.size())) return;
    const TPrintPage& page = layout.Pages[index];
    TGdiPrintFonts fonts(settings, layout.Page.DpiY);
    const int saved = ::SaveDC(dc);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);

    HBRUSH shade = ::CreateSolidBrush(RGB(230, 230, 230));
    for (const auto& r : page.Shades) {
        const RECT rect = {r.Left, r.Top, r.Right, r.Bottom};
        ::FillRect(dc, &rect, shade);
    }
    ::DeleteObject(shade);

    // Rules a hairline thick: a hundred and fiftieth of an inch.
    HPEN pen = ::CreatePen(PS_SOLID, std::max(1, layout.Page.DpiX / 150), RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    for (const auto& l : page.Lines) {
        ::MoveToEx(dc, l.X1, l.Y1, nullptr);
        ::LineTo(dc, l.X2, l.Y2);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);

    for (const auto& t : page.Texts) {
        ::SelectObject(dc, fonts.Get(t.Font));
        const RECT clip = {t.Clip.Left, t.Clip.Top, t.Clip.Right, t.Clip.Bottom};
        ::ExtTextOutA(dc, t.X, t.Y, ETO_CLIPPED, &clip, t.Text.c_str(),
                      static_cast<UINT>(t.Text.size()), nullptr);
    }
    ::RestoreDC(dc, saved);  // also selects the original font back, before the fonts go
}

bool PrintGridPages(HDC printer, const TGridPrintData& data, const TGridPrintSettings& settings,
                    std::string& error) {
    const TPrintPageGeometry page = PrinterPageGeometry(printer);
    if (page.Width <= 0 || page.Height <= 0 || page.DpiX <= 0 || page.DpiY <= 0) {
        error = "the printer reports no page size.";
        return false;
    }
    const TGridPrintLayout layout = LayoutGridPrintOn(printer, page, data, settings);
    const int offsetX = ::GetDeviceCaps(printer, PHYSICALOFFSETX);
    const int offsetY = ::GetDeviceCaps(printer, PHYSICALOFFSETY);

    DOCINFOA doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = kDocumentName;
    if (::StartDocA(printer, &doc) <= 0) {
        Trace("StartDocA failed, error " + std::to_string(::GetLastError()));
        error = "the printer did not accept the document.";
        return false;
    }
    for (int i = 0; i < static_cast<int>(layout.Pages.size()); ++i) {
        if (::StartPage(printer) <= 0) {
            Trace("StartPage failed, error " + std::to_string(::GetLastError()));
            ::AbortDoc(printer);
            error = "the printer stopped at page " + std::to_string(i + 1) + ".";
            return false;
        }
        // Logical coordinates count from the sheet's corner, the device's from the printable
        // area's.
        ::SetMapMode(printer, MM_TEXT);
        ::SetWindowOrgEx(printer, offsetX, offsetY, nullptr);
        DrawGridPrintPage(printer, layout, i, settings);
        if (::EndPage(printer) <= 0) {
            Trace("EndPage failed, error " + std::to_string(::GetLastError()));
            ::AbortDoc(printer);
            error = "the printer stopped at page " + std::to_string(i + 1) + ".";
            return false;
        }
    }
    if (::EndDoc(printer) <= 0) {
        Trace("EndDoc failed, error " + std::to_string(::GetLastError()));
        error = "the printer did not finish the document.";
        return false;
    }
    return true;
}

// --- Commands ------------------------------------------------------------------------------------

void GridPrint(HWND owner, const TGridPrintData& data) {
    const TGridPrintSettings settings = LoadGridPrintSettings();
    TPrinterChoice printer;
    if (!printer.LoadDefault(settings.Orientation)) {
        ShowMessage(owner, kNoPrinterText, os::kMbIconExclamation);
        return;
    }
    PrintWithDialog(owner, printer, data, settings);
}

// Until the dialogs exist, the commands say so.
void GridPrintPreview(HWND owner, const TGridPrintData&) {
    ShowMessage(owner, "The print preview is not available yet.", os::kMbIconInformation);
}

void GridPrintSettings(HWND owner, const TGridPrintData&) {
    ShowMessage(owner, "The print settings are not available yet.", os::kMbIconInformation);
}
