/*
 * Prints a grid's pages on Windows and shows them in a preview dialog and a settings dialog.
 * TPrinterChoice holds the DEVMODE and DEVNAMES blocks of the chosen printer across the common
 * print and set-up dialogs. TGdiPrintMeasure measures text with TGdiPrintFonts so that
 * LayoutGridPrint can split the data into pages, and DrawGridPrintPage replays a page's shades,
 * lines and texts on any DC. PrintGridPages sends each page to a printer DC, while
 * PaintPagePreview scales the same page onto a screen bitmap. Both dialogs keep settings, a
 * printer choice and a layout, lay the grid out again after each change, and paint their
 * owner-drawn panel from that cached layout.
 */
#include "desktop/GridPrintWin32.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/DebugAgentUnit.h"
#include "desktop/GridPrintRes.h"
#include "platform/Os.h"

namespace {

constexpr const char* kUnitName = "GridPrint";
constexpr const char* kDocumentName = "Vesperon";
constexpr const char* kCaption = "Vesperon";

// Failures are logged through this at trace level, whether or not a message box follows.
void Trace(const std::string& text) {
    SendDebugAgentMsg(kUnitName, kTraceLevel, text);
}

// The icon flag is ORed with the OK button, so callers pass only one of the os::kMbIcon values.
void ShowMessage(HWND owner, const std::string& text, unsigned icon) {
    os::Current().ShowMessageBox(reinterpret_cast<os::WindowHandle>(owner), text, kCaption,
                                 os::kMbOk | icon);
}

}  // namespace

// --- The printer to print on ---------------------------------------------------------------------

class TPrinterChoice {
  public:
    // Owns two global memory blocks, the DEVMODE and DEVNAMES of one printer; both are null until
    // LoadDefault succeeds, and the destructor frees whatever is held. Copying is deleted so that
    // two objects never free the same handles.
    TPrinterChoice() = default;
    ~TPrinterChoice() { Free(); }
    TPrinterChoice(const TPrinterChoice&) = delete;
    TPrinterChoice& operator=(const TPrinterChoice&) = delete;

    // Takes the default printer, turned to the orientation; false when there is none.
    bool LoadDefault(TPrintOrientation orientation) {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        // PD_RETURNDEFAULT fills the handles of the default printer without showing a dialog;
        // PD_NOWARNING stops the dialog's own warning when there is no default printer.
        pd.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
        if (!::PrintDlgA(&pd)) {
            const DWORD code = ::CommDlgExtendedError();
            // No default printer, or no printers at all, is an expected case, so only other errors
            // are traced.
            if (code != PDERR_NODEFAULTPRN && code != PDERR_NODEVICES)
                Trace("PrintDlgA for the default printer failed, error " + std::to_string(code));
            return false;
        }
        // Take frees any blocks held before, so loading again does not leak.
        Take(pd);
        // The orientation is written into the new DEVMODE, so later layouts and dialogs start from
        // it.
        SetOrientation(orientation);
        return true;
    }

    // The print dialog on this printer; a printer DC, or null when cancelled (error 0) or when
    // the dialog failed (error set).
    HDC ShowPrintDialog(HWND owner, DWORD& error) {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = owner;
        // Passing the held blocks preselects this printer, its paper and its orientation in the
        // dialog.
        pd.hDevMode = m_devMode;
        pd.hDevNames = m_devNames;
        // PD_RETURNDC makes the dialog create the printer DC that the caller must delete. Page
        // ranges and selection are switched off because the whole grid is printed. Copies and
        // collation go into the DEVMODE for the driver to handle.
        pd.Flags = PD_RETURNDC | PD_ALLPAGES | PD_NOPAGENUMS | PD_NOSELECTION |
                   PD_USEDEVMODECOPIESANDCOLLATE | PD_NOWARNING;
        pd.nCopies = 1;
        const BOOL ok = ::PrintDlgA(&pd);
        // The extended error is read straight after the call; zero means the user cancelled.
        error = ok ? 0 : ::CommDlgExtendedError();
        // Kept whether or not the dialog succeeded, so the object holds the handles the dialog
        // last left in pd.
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
        // PD_PRINTSETUP shows the set-up dialog instead of the print dialog; the chosen printer,
        // paper and orientation come back through the same handles.
        pd.Flags = PD_PRINTSETUP | PD_NOWARNING;
        const BOOL ok = ::PrintDlgA(&pd);
        // A zero extended error means the user cancelled, which is not traced.
        if (!ok && ::CommDlgExtendedError() != 0)
            Trace("Printer set-up failed, error " + std::to_string(::CommDlgExtendedError()));
        Keep(pd);
        return ok != FALSE;
    }

    // An information context of the printer, for measuring; null on failure.
    HDC CreateInformationContext() const {
        // Without DEVNAMES there is no driver or device name to open.
        if (!m_devNames) return nullptr;
        auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_devNames));
        // DEVNAMES stores the driver, device and port names as character offsets from its own
        // start; in the ANSI API a character is a byte, so adding the offsets to a char pointer
        // finds the strings.
        const char* base = reinterpret_cast<const char*>(names);
        auto* mode = m_devMode ? static_cast<DEVMODEA*>(::GlobalLock(m_devMode)) : nullptr;
        // An information context can be queried and measured on but not drawn on, which is all the
        // layout needs; the DEVMODE makes its page size and orientation follow the printer
        // settings.
        HDC dc =
            ::CreateICA(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode);
        if (mode) ::GlobalUnlock(m_devMode);
        ::GlobalUnlock(m_devNames);
        if (!dc) Trace("CreateICA failed, error " + std::to_string(::GetLastError()));
        return dc;
    }

    // True before any printer has been loaded, or when the dialogs left no DEVNAMES.
    bool Empty() const { return !m_devNames; }

    // Changes only the orientation in the held DEVMODE; with no DEVMODE, as before LoadDefault, it
    // does nothing.
    void SetOrientation(TPrintOrientation orientation) {
        if (!m_devMode) return;
        auto* mode = static_cast<DEVMODEA*>(::GlobalLock(m_devMode));
        if (!mode) return;
        // DM_ORIENTATION marks the field as set, so that the driver reads dmOrientation.
        mode->dmFields |= DM_ORIENTATION;
        mode->dmOrientation = orientation == TPrintOrientation::Landscape
                                  ? static_cast<short>(DMORIENT_LANDSCAPE)
                                  : static_cast<short>(DMORIENT_PORTRAIT);
        ::GlobalUnlock(m_devMode);
    }

  private:
    // Adopts the blocks of a fresh PRINTDLGA that did not start from the held handles, freeing the
    // old ones first.
    void Take(const PRINTDLGA& pd) {
        Free();
        m_devMode = pd.hDevMode;
        m_devNames = pd.hDevNames;
    }
    // The dialogs may free and replace the blocks they were given.
    void Keep(const PRINTDLGA& pd) {
        // Nothing is freed here: the dialog was handed the held blocks, so freeing them could free
        // blocks it returned or had already freed.
        m_devMode = pd.hDevMode;
        m_devNames = pd.hDevNames;
    }
    void Free() {
        if (m_devMode) ::GlobalFree(m_devMode);
        if (m_devNames) ::GlobalFree(m_devNames);
        // Nulling both makes a later Free, such as the destructor's, free nothing twice.
        m_devMode = m_devNames = nullptr;
    }

    // DEVMODE block: paper, orientation, copies and other driver settings.
    HGLOBAL m_devMode = nullptr;
    // DEVNAMES block: driver, device and port names of the printer.
    HGLOBAL m_devNames = nullptr;
};

namespace {

// Prints on a printer the user confirmed in the print dialog, reporting failures.
void PrintWithDialog(HWND owner, TPrinterChoice& printer, const TGridPrintData& data,
                     const TGridPrintSettings& settings) {
    DWORD dialogError = 0;
    HDC dc = printer.ShowPrintDialog(owner, dialogError);
    if (!dc) {
        if (dialogError == 0) return;  // cancelled by the user
        Trace("PrintDlgA failed, error " + std::to_string(dialogError));
        // No printer at all gets the same message as GridPrint; any other dialog error shows its
        // code.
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
    // PrintGridPages fills error with the end of a sentence, such as "the printer did not accept
    // the document.", which is appended to kPrintFailedText; the DC is deleted on success and on
    // failure.
    if (!PrintGridPages(dc, data, settings, error))
        ShowMessage(owner, kPrintFailedText + error, os::kMbIconStop);
    ::DeleteDC(dc);
}

}  // namespace

// --- Settings in the registry --------------------------------------------------------------------

TGridPrintSettings LoadGridPrintSettings(const std::string& key) {
    // Values found under the key, by name; settings missing from the map keep their defaults in
    // GridPrintSettingsFromValues.
    std::map<std::string, std::string> values;
    HKEY handle;
    // A key that cannot be opened leaves the map empty, so the defaults are returned.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
        // The value names of the default settings decide what is read, so other values under the
        // key are ignored.
        for (const auto& field : GridPrintSettingsToValues(TGridPrintSettings())) {
            char buffer[256];
            // One byte is held back so that a terminator always fits after the data; a value
            // longer than 255 bytes fails with ERROR_MORE_DATA and is skipped.
            DWORD type = 0, size = sizeof buffer - 1;
            if (::RegQueryValueExA(handle, field.first.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;  // missing or foreign values keep their defaults
            // size now counts the bytes read, which may or may not include a stored NUL; writing
            // one at size covers both cases.
            buffer[size] = '\0';
            values[field.first] = buffer;  // stops at the terminating NUL, if stored
        }
        ::RegCloseKey(handle);
    }
    return GridPrintSettingsFromValues(values);
}

// Writes each setting as a REG_SZ value under key in HKEY_CURRENT_USER, creating the key when
// needed. Returns false if the key cannot be opened or any value fails, but the other values are
// still written.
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
    auto make = [dpiY](const TPrintFontSpec& spec, int extraPoints, bool bold,
                       bool strikeOut = false) {
        // A negative height asks for the character height rather than the cell height, converted
        // from points at dpiY: 10 points at 600 dpi gives -MulDiv(10, 600, 72) = -83 device units.
        return ::CreateFontA(-::MulDiv(spec.Size + extraPoints, dpiY, 72), 0, 0, 0,
                             bold ? FW_BOLD : FW_NORMAL, spec.Italic, FALSE, strikeOut,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, spec.Name.c_str());
    };
    // The title is the header font two points larger and bold; the footer the cell font.
    m_fonts[static_cast<int>(TPrintFont::Title)] = make(settings.HeaderFont, 2, true);
    // The header is bold only when its spec says so, unlike the title.
    m_fonts[static_cast<int>(TPrintFont::Header)] =
        make(settings.HeaderFont, 0, settings.HeaderFont.Bold);
    m_fonts[static_cast<int>(TPrintFont::Cell)] =
        make(settings.CellFont, 0, settings.CellFont.Bold);
    m_fonts[static_cast<int>(TPrintFont::Footer)] =
        make(settings.CellFont, 0, settings.CellFont.Bold);
    // A struck-out copy of the cell font, used for texts flagged StrikeOut.
    m_struckCell = make(settings.CellFont, 0, settings.CellFont.Bold, true);
}

TGdiPrintFonts::~TGdiPrintFonts() {
    // Null entries, left by a failed CreateFontA, are skipped.
    for (HFONT font : m_fonts)
        if (font) ::DeleteObject(font);
    if (m_struckCell) ::DeleteObject(m_struckCell);
}

// Measures text on dc with fonts built at dpiY; LayoutGridPrint calls TextWidth and LineHeight
// through it.
TGdiPrintMeasure::TGdiPrintMeasure(HDC dc, const TGridPrintSettings& settings, int dpiY)
    : m_dc(dc), m_fonts(settings, dpiY) {}

TGdiPrintMeasure::~TGdiPrintMeasure() {
    // Restores the font dc had before the first Select, so none of m_fonts is still selected when
    // the member destructor deletes them.
    if (m_original) ::SelectObject(m_dc, m_original);
}

void TGdiPrintMeasure::Select(TPrintFont font) {
    HGDIOBJ previous = ::SelectObject(m_dc, m_fonts.Get(font));
    // Only the first SelectObject returns the DC's own font; later calls return fonts of this
    // object.
    if (!m_original) m_original = previous;
}

int TGdiPrintMeasure::TextWidth(TPrintFont font, const std::string& text) {
    Select(font);
    SIZE size = {};
    // A failed measurement counts as zero width.
    if (!::GetTextExtentPoint32A(m_dc, text.c_str(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

int TGdiPrintMeasure::LineHeight(TPrintFont font) {
    // m_heights caches one height per font; a negative entry means not yet measured.
    int& height = m_heights[static_cast<int>(font)];
    if (height < 0) {
        Select(font);
        TEXTMETRICA tm = {};
        // The height includes the font's external leading, the extra gap it asks for between
        // lines; if the metrics cannot be read it falls back to 1, never 0.
        height = ::GetTextMetricsA(m_dc, &tm) ? tm.tmHeight + tm.tmExternalLeading : 1;
    }
    return height;
}

// --- Layout and drawing --------------------------------------------------------------------------

TPrintPageGeometry PrinterPageGeometry(HDC printer) {
    // Physical sheet size in device units, including the edges the printer cannot print on, with
    // the resolution of each axis.
    TPrintPageGeometry page;
    page.Width = ::GetDeviceCaps(printer, PHYSICALWIDTH);
    page.Height = ::GetDeviceCaps(printer, PHYSICALHEIGHT);
    page.DpiX = ::GetDeviceCaps(printer, LOGPIXELSX);
    page.DpiY = ::GetDeviceCaps(printer, LOGPIXELSY);
    return page;
}

// Fonts for measuring are built at the page's vertical resolution, the same one DrawGridPrintPage
// uses, so measured and drawn text match.
TGridPrintLayout LayoutGridPrintOn(HDC measureDc, const TPrintPageGeometry& page,
                                   const TGridPrintData& data, const TGridPrintSettings& settings) {
    TGdiPrintMeasure measure(measureDc, settings, page.DpiY);
    return LayoutGridPrint(data, settings, page, measure, Now());
}

// Draws page index of the layout in the DC's logical units, which must be the layout's device
// units; an index outside the pages draws nothing. Fonts are built again here from the layout's
// DpiY.
void DrawGridPrintPage(HDC dc, const TGridPrintLayout& layout, int index,
                       const TGridPrintSettings& settings) {
    if (index < 0 || index >= static_cast<int>(layout.Pages.size())) return;
    const TPrintPage& page = layout.Pages[index];
    TGdiPrintFonts fonts(settings, layout.Page.DpiY);
    // SaveDC keeps the caller's background mode, colours, alignment and selected objects for the
    // RestoreDC at the end.
    const int saved = ::SaveDC(dc);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);

    // Shaded rectangles come first, so lines and texts are drawn on top of them.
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
        ::SelectObject(dc, t.StrikeOut ? fonts.StruckCell() : fonts.Get(t.Font));
        // ETO_CLIPPED keeps a text inside its clip rectangle, so long texts do not run over their
        // neighbours.
        const RECT clip = {t.Clip.Left, t.Clip.Top, t.Clip.Right, t.Clip.Bottom};
        ::ExtTextOutA(dc, t.X, t.Y, ETO_CLIPPED, &clip, t.Text.c_str(),
                      static_cast<UINT>(t.Text.size()), nullptr);
    }
    ::RestoreDC(dc, saved);  // also selects the original font back, before the fonts go
}

// Lays the data out on the printer DC itself and prints all its pages as one document. On failure
// it fills error with the end of a sentence for the user, aborts a started document and returns
// false.
bool PrintGridPages(HDC printer, const TGridPrintData& data, const TGridPrintSettings& settings,
                    std::string& error) {
    const TPrintPageGeometry page = PrinterPageGeometry(printer);
    // A DC that reports no size or resolution is refused before any document is started.
    if (page.Width <= 0 || page.Height <= 0 || page.DpiX <= 0 || page.DpiY <= 0) {
        error = "the printer reports no page size.";
        return false;
    }
    const TGridPrintLayout layout = LayoutGridPrintOn(printer, page, data, settings);
    // Offset of the printable area from the sheet's corner, in device units.
    const int offsetX = ::GetDeviceCaps(printer, PHYSICALOFFSETX);
    const int offsetY = ::GetDeviceCaps(printer, PHYSICALOFFSETY);

    DOCINFOA doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = kDocumentName;
    // StartDocA returns a positive job number on success.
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
        // With the window origin at the printable area's offset, a layout point at (offsetX,
        // offsetY) lands on the first printable device pixel.
        DrawGridPrintPage(printer, layout, i, settings);
        if (::EndPage(printer) <= 0) {
            Trace("EndPage failed, error " + std::to_string(::GetLastError()));
            ::AbortDoc(printer);
            error = "the printer stopped at page " + std::to_string(i + 1) + ".";
            return false;
        }
    }
    // Only a successful EndDoc lets the spooler print the job.
    if (::EndDoc(printer) <= 0) {
        Trace("EndDoc failed, error " + std::to_string(::GetLastError()));
        error = "the printer did not finish the document.";
        return false;
    }
    return true;
}

// --- Commands ------------------------------------------------------------------------------------

void GridPrint(HWND owner, const TGridPrintData& data) {
    // Settings come from the default registry key, and their orientation is applied to the default
    // printer before the print dialog shows it.
    const TGridPrintSettings settings = LoadGridPrintSettings();
    TPrinterChoice printer;
    // Without a default printer no dialog is shown at all.
    if (!printer.LoadDefault(settings.Orientation)) {
        ShowMessage(owner, kNoPrinterText, os::kMbIconExclamation);
        return;
    }
    PrintWithDialog(owner, printer, data, settings);
}

void GridPrintPreview(HWND owner, const TGridPrintData& data) {
    TGridPrintPreviewForm form(data);
    // A negative result means the dialog window was not created, so the last error is traced.
    if (form.ShowModal(owner) < 0)
        Trace("The preview dialog could not be created, error " + std::to_string(::GetLastError()));
}

void GridPrintSettings(HWND owner, const TGridPrintData& data) {
    TGridPrintSettingsForm form(data);
    if (form.ShowModal(owner) < 0)
        Trace("The print settings dialog could not be created, error " +
              std::to_string(::GetLastError()));
}

// --- Pages on the screen -------------------------------------------------------------------------

namespace {

// The layout on the printer, or on an A4 sheet at the screen's resolution when there is none.
TGridPrintLayout LayoutForScreen(const TPrinterChoice& printer, const TGridPrintData& data,
                                 const TGridPrintSettings& settings) {
    // The information context lets the preview follow the printer's real page and fonts without
    // starting a print job.
    if (HDC ic = printer.CreateInformationContext()) {
        const TPrintPageGeometry page = PrinterPageGeometry(ic);
        // A context that reports no size falls through to the paper fallback below.
        if (page.Width > 0 && page.Height > 0 && page.DpiX > 0 && page.DpiY > 0) {
            TGridPrintLayout layout = LayoutGridPrintOn(ic, page, data, settings);
            ::DeleteDC(ic);
            return layout;
        }
        ::DeleteDC(ic);
    }
    HDC screen = ::GetDC(nullptr);
    // The A4 fallback, 210 by 297 millimetres, uses the screen's vertical resolution and the
    // settings' orientation.
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    TGridPrintLayout layout = LayoutGridPrintOn(
        screen, PaperGeometry(210, 297, dpi, settings.Orientation), data, settings);
    ::ReleaseDC(nullptr, screen);
    return layout;
}

// Owner-drawn panels paint through a bitmap, so that the page does not flicker.
void PaintPanel(const DRAWITEMSTRUCT& item, const TGridPrintLayout& layout, int index,
                const TGridPrintSettings& settings) {
    const RECT& rc = item.rcItem;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // An empty panel, as when minimized, has nothing to paint and would give a zero-sized bitmap.
    if (width <= 0 || height <= 0) return;
    HDC memory = ::CreateCompatibleDC(item.hDC);
    // The bitmap is made compatible with the panel's DC, not with the memory DC, which starts with
    // a one-pixel monochrome bitmap.
    HBITMAP bitmap = ::CreateCompatibleBitmap(item.hDC, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const RECT area = {0, 0, width, height};
    // Painted at the bitmap's origin, then copied to the item rectangle in a single BitBlt.
    PaintPagePreview(memory, area, layout, index, settings);
    ::BitBlt(item.hDC, rc.left, rc.top, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
}

}  // namespace

// Fills area grey and draws page index as a white sheet with a shadow, scaled to fit; the layout's
// device units are mapped onto the sheet, so DrawGridPrintPage draws as it would on paper.
void PaintPagePreview(HDC dc, const RECT& area, const TGridPrintLayout& layout, int index,
                      const TGridPrintSettings& settings) {
    HBRUSH ground = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc, &area, ground);
    ::DeleteObject(ground);
    const TPrintPageGeometry& page = layout.Page;
    // A layout with no page size leaves only the grey ground.
    if (page.Width <= 0 || page.Height <= 0) return;

    // The largest sheet of the page's proportions that fits with a gap around it.
    const int areaW = area.right - area.left, areaH = area.bottom - area.top;
    // The gap is a thirtieth of the shorter side and at least 4 pixels: a 600 by 450 area gets 15.
    const int gap = std::max(4, std::min(areaW, areaH) / 30);
    const int roomW = areaW - 2 * gap, roomH = areaH - 2 * gap;
    if (roomW <= 0 || roomH <= 0) return;
    // The full width is tried first. Room of 570 by 420 with a 4960 by 7016 portrait page gives h
    // = 806, more than 420, so h becomes 420 and w = MulDiv(420, 4960, 7016) = 297.
    int w = roomW, h = ::MulDiv(roomW, page.Height, page.Width);
    if (h > roomH) {
        h = roomH;
        w = ::MulDiv(roomH, page.Width, page.Height);
    }
    const int left = area.left + (areaW - w) / 2;
    const int top = area.top + (areaH - h) / 2;
    // A third of the gap, at least 2 pixels: a gap of 15 gives a shadow of 5.
    const int shadow = std::max(2, gap / 3);
    // The shadow is the sheet moved down and right by shadow and drawn first, so the white sheet
    // covers it except along two edges.
    RECT sheet = {left + shadow, top + shadow, left + w + shadow, top + h + shadow};
    ::FillRect(dc, &sheet, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    sheet = {left, top, left + w, top + h};
    ::FillRect(dc, &sheet, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));

    // The clip is set before the mapping changes, so its coordinates are still pixels.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, sheet.left, sheet.top, sheet.right, sheet.bottom);
    ::SetMapMode(dc, MM_ANISOTROPIC);
    ::SetWindowExtEx(dc, page.Width, page.Height, nullptr);
    ::SetViewportExtEx(dc, w, h, nullptr);
    ::SetViewportOrgEx(dc, left, top, nullptr);
    ::SetStretchBltMode(dc, HALFTONE);
    // The pen and fonts are sized in layout units, so the mapping shrinks them with the rest of
    // the page.
    DrawGridPrintPage(dc, layout, index, settings);
    ::RestoreDC(dc, saved);
}

// --- Preview dialog ------------------------------------------------------------------------------

TGridPrintPreviewForm::TGridPrintPreviewForm(const TGridPrintData& data)
    : forms::TDialog(IDD_GridPrintPreview),
      m_data(data),
      m_settings(LoadGridPrintSettings()),
      m_printer(std::make_unique<TPrinterChoice>()) {
    // Returning TRUE from WM_INITDIALOG lets the dialog set the default focus.
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) {
        FormInit();
        return TRUE;
    });
    OnMessage(WM_SIZE, [this](forms::TMessage&) {
        FormResize();
        return 0;
    });
    // Only the page panel is painted here; FALSE leaves other owner-drawn items unhandled.
    OnMessage(WM_DRAWITEM, [this](forms::TMessage& m) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
        if (item.CtlID != IDC_PanelPage) return FALSE;
        // Painting uses the cached layout, so a repaint never lays the grid out again.
        PaintPanel(item, m_layout, m_page, m_settings);
        return TRUE;
    });
    OnCommand(IDC_ButtonPrevious, [this](int) { ButtonPreviousClick(); });
    OnCommand(IDC_ButtonNext, [this](int) { ButtonNextClick(); });
    OnCommand(IDC_ButtonPrinterSetup, [this](int) { ButtonPrinterSetupClick(); });
    OnCommand(IDC_ButtonPrint, [this](int) { ButtonPrintClick(); });
    // Cancel, which also comes from Escape and the close box, ends a modal dialog or destroys a
    // modeless one.
    OnCommand(IDCANCEL, [this](int) {
        if (IsModal())
            EndModal(IDCANCEL);
        else
            Destroy();
    });
}

// Defined here, after TPrinterChoice is complete, because deleting the unique_ptr member needs the
// full type.
TGridPrintPreviewForm::~TGridPrintPreviewForm() = default;

void TGridPrintPreviewForm::FormInit() {
    ButtonPrevious.Attach(m_hwnd, IDC_ButtonPrevious);
    ButtonNext.Attach(m_hwnd, IDC_ButtonNext);
    ButtonPrinterSetup.Attach(m_hwnd, IDC_ButtonPrinterSetup);
    ButtonPrint.Attach(m_hwnd, IDC_ButtonPrint);
    LabelPage.Attach(m_hwnd, IDC_LabelPage);
    PanelPage.Attach(m_hwnd, IDC_PanelPage);
    m_printer->LoadDefault(m_settings.Orientation);  // none: an A4 sheet stands in
    Relayout();
    ::ShowWindow(m_hwnd, SW_MAXIMIZE);
    // Called explicitly, because ShowWindow sends no WM_SIZE when the size does not change.
    FormResize();
}

void TGridPrintPreviewForm::FormResize() {
    // WM_SIZE can arrive before FormInit has attached the panel.
    if (!PanelPage.Handle()) return;
    RECT client, button;
    ::GetClientRect(m_hwnd, &client);
    ::GetWindowRect(ButtonPrint.Handle(), &button);
    ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&button), 2);
    // The panel starts below the button row with the same gap under it as above it: a button from
    // y 8 to 31 puts the panel at 39.
    const int top = button.bottom + (button.top - client.top);
    ::MoveWindow(PanelPage.Handle(), 0, top, client.right,
                 std::max(0, static_cast<int>(client.bottom) - top), TRUE);
    ::InvalidateRect(PanelPage.Handle(), nullptr, FALSE);
}

// Lays the grid out again for the current printer and settings, keeping the page shown where
// possible and falling back to the last page when there are now fewer.
void TGridPrintPreviewForm::Relayout() {
    m_layout = LayoutForScreen(*m_printer, m_data, m_settings);
    ShowPage(std::min(m_page, PageCount() - 1));
}

void TGridPrintPreviewForm::ShowPage(int index) {
    // m_page always ends up inside the layout's pages, and the label reads, for example, "Page 2
    // of 5".
    m_page = std::clamp(index, 0, PageCount() - 1);
    LabelPage.SetText("Page " + std::to_string(m_page + 1) + " of " + std::to_string(PageCount()));
    ButtonPrevious.SetEnabled(m_page > 0);
    ButtonNext.SetEnabled(m_page + 1 < PageCount());
    // A disabled button that had the focus leaves the keyboard without a control.
    HWND focus = ::GetFocus();
    if (focus && !::IsWindowEnabled(focus)) ::SetFocus(ButtonPrint.Handle());
    // The panel is invalidated without erasing, since PaintPanel covers its whole area.
    if (PanelPage.Handle()) ::InvalidateRect(PanelPage.Handle(), nullptr, FALSE);
}

void TGridPrintPreviewForm::ButtonPrinterSetupClick() {
    // A printer that was missing when the dialog opened is looked for again here.
    if (m_printer->Empty() && !m_printer->LoadDefault(m_settings.Orientation)) {
        ShowMessage(m_hwnd, kNoPrinterText, os::kMbIconExclamation);
        return;
    }
    // Only a confirmed set-up changes the layout.
    if (m_printer->ShowSetupDialog(m_hwnd)) Relayout();
}

void TGridPrintPreviewForm::ButtonPrintClick() {
    if (m_printer->Empty() && !m_printer->LoadDefault(m_settings.Orientation)) {
        ShowMessage(m_hwnd, kNoPrinterText, os::kMbIconExclamation);
        return;
    }
    PrintWithDialog(m_hwnd, *m_printer, m_data, m_settings);
    Relayout();  // the print dialog may have changed printer or orientation
}

// --- Print settings dialog -----------------------------------------------------------------------

TGridPrintSettingsForm::TGridPrintSettingsForm(const TGridPrintData& data, std::string key)
    : forms::TDialog(IDD_GridPrintSettings),
      m_data(data),
      m_key(std::move(key)),
      m_settings(LoadGridPrintSettings(m_key)),
      m_printer(std::make_unique<TPrinterChoice>()) {
    OnMessage(WM_INITDIALOG, [this](forms::TMessage&) {
        FormInit();
        return TRUE;
    });
    OnMessage(WM_DRAWITEM, [this](forms::TMessage& m) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
        if (item.CtlID != IDC_PanelSettingsPreview) return FALSE;
        PaintPanel(item, m_layout, 0, m_settings);
        return TRUE;
    });
    // Every radio, check box and edit that feeds m_settings; each one leads to ControlsChanged.
    const int changes[] = {IDC_RadioBordersNone, IDC_RadioBordersGrid, IDC_RadioBordersFrame,
                           IDC_RadioPortrait,    IDC_RadioLandscape,   IDC_CheckTitle,
                           IDC_CheckDateTime,    IDC_CheckPageNumbers, IDC_CheckRepeatFixed,
                           IDC_EditMarginLeft,   IDC_EditMarginTop,    IDC_EditMarginRight,
                           IDC_EditMarginBottom, IDC_EditTitleSpacing, IDC_EditCellSpacing};
    for (int id : changes) {
        OnCommand(id, [this](int code) {
            // Other notifications, such as the edits' focus changes, are ignored.
            if (code == BN_CLICKED || code == EN_CHANGE) ControlsChanged();
        });
    }
    OnCommand(IDC_ButtonCellFont, [this](int) { ChooseFontFor(m_settings.CellFont); });
    OnCommand(IDC_ButtonHeaderFont, [this](int) { ChooseFontFor(m_settings.HeaderFont); });
    OnCommand(IDOK, [this](int) { ButtonOKClick(); });
    OnCommand(IDCANCEL, [this](int) {
        if (IsModal())
            EndModal(IDCANCEL);
        else
            Destroy();
    });
}

TGridPrintSettingsForm::~TGridPrintSettingsForm() = default;

void TGridPrintSettingsForm::FormInit() {
    RadioBordersNone.Attach(m_hwnd, IDC_RadioBordersNone);
    RadioBordersGrid.Attach(m_hwnd, IDC_RadioBordersGrid);
    RadioBordersFrame.Attach(m_hwnd, IDC_RadioBordersFrame);
    RadioPortrait.Attach(m_hwnd, IDC_RadioPortrait);
    RadioLandscape.Attach(m_hwnd, IDC_RadioLandscape);
    CheckTitle.Attach(m_hwnd, IDC_CheckTitle);
    CheckDateTime.Attach(m_hwnd, IDC_CheckDateTime);
    CheckPageNumbers.Attach(m_hwnd, IDC_CheckPageNumbers);
    CheckRepeatFixed.Attach(m_hwnd, IDC_CheckRepeatFixed);
    LabelCellFont.Attach(m_hwnd, IDC_LabelCellFont);
    LabelHeaderFont.Attach(m_hwnd, IDC_LabelHeaderFont);
    PanelSettingsPreview.Attach(m_hwnd, IDC_PanelSettingsPreview);
    ButtonCellFont.Attach(m_hwnd, IDC_ButtonCellFont);
    ButtonHeaderFont.Attach(m_hwnd, IDC_ButtonHeaderFont);
    ButtonOK.Attach(m_hwnd, IDOK);
    // Each spin edit is paired with the IDs of its edit and its up-down control.
    const std::pair<forms::TSpinEdit*, std::pair<int, int>> spins[] = {
        {&EditMarginLeft, {IDC_EditMarginLeft, IDC_UpDownMarginLeft}},
        {&EditMarginTop, {IDC_EditMarginTop, IDC_UpDownMarginTop}},
        {&EditMarginRight, {IDC_EditMarginRight, IDC_UpDownMarginRight}},
        {&EditMarginBottom, {IDC_EditMarginBottom, IDC_UpDownMarginBottom}},
        {&EditTitleSpacing, {IDC_EditTitleSpacing, IDC_UpDownTitleSpacing}},
        {&EditCellSpacing, {IDC_EditCellSpacing, IDC_UpDownCellSpacing}}};
    for (const auto& spin : spins) {
        spin.first->Attach(m_hwnd, spin.second.first, spin.second.second);
        const bool margin = spin.first != &EditTitleSpacing && spin.first != &EditCellSpacing;
        // Margins and spacings have separate maxima, and typing is limited to two characters, so
        // no value above 99 can be typed.
        spin.first->SetRange(0, margin ? kMaxPrintMargin : kMaxPrintSpacing);
        ::SendMessageA(spin.first->Handle(), EM_LIMITTEXT, 2, 0);
    }
    m_printer->LoadDefault(m_settings.Orientation);  // none: an A4 sheet stands in
    // ShowSettings fills the controls and then builds the first layout.
    ShowSettings();
}

void TGridPrintSettingsForm::ShowSettings() {
    // m_loading stops the BN_CLICKED and EN_CHANGE caused by filling the controls from reading
    // controls that are only half filled.
    m_loading = true;
    RadioBordersNone.SetChecked(m_settings.Borders == TPrintBorders::None);
    RadioBordersGrid.SetChecked(m_settings.Borders == TPrintBorders::GridLines);
    RadioBordersFrame.SetChecked(m_settings.Borders == TPrintBorders::OuterFrame);
    RadioPortrait.SetChecked(m_settings.Orientation == TPrintOrientation::Portrait);
    RadioLandscape.SetChecked(m_settings.Orientation == TPrintOrientation::Landscape);
    CheckTitle.SetChecked(m_settings.PrintTitle);
    CheckDateTime.SetChecked(m_settings.PrintDateTime);
    CheckPageNumbers.SetChecked(m_settings.PrintPageNumbers);
    CheckRepeatFixed.SetChecked(m_settings.RepeatFixedColumns);
    EditMarginLeft.SetValue(m_settings.MarginLeft);
    EditMarginTop.SetValue(m_settings.MarginTop);
    EditMarginRight.SetValue(m_settings.MarginRight);
    EditMarginBottom.SetValue(m_settings.MarginBottom);
    EditTitleSpacing.SetValue(m_settings.TitleSpacing);
    EditCellSpacing.SetValue(m_settings.CellSpacing);
    m_loading = false;
    // One ControlsChanged at the end reads all the controls back and lays the grid out.
    ControlsChanged();
}

void TGridPrintSettingsForm::ControlsChanged() {
    if (m_loading) return;
    TGridPrintSettings& s = m_settings;
    // When neither None nor Frame is checked, including when no radio is, the borders are grid
    // lines.
    s.Borders = RadioBordersNone.Checked()    ? TPrintBorders::None
                : RadioBordersFrame.Checked() ? TPrintBorders::OuterFrame
                                              : TPrintBorders::GridLines;
    const TPrintOrientation orientation =
        RadioLandscape.Checked() ? TPrintOrientation::Landscape : TPrintOrientation::Portrait;
    s.PrintTitle = CheckTitle.Checked();
    s.PrintDateTime = CheckDateTime.Checked();
    s.PrintPageNumbers = CheckPageNumbers.Checked();
    s.RepeatFixedColumns = CheckRepeatFixed.Checked();
    s.MarginLeft = EditMarginLeft.Value();
    s.MarginTop = EditMarginTop.Value();
    s.MarginRight = EditMarginRight.Value();
    s.MarginBottom = EditMarginBottom.Value();
    s.TitleSpacing = EditTitleSpacing.Value();
    s.CellSpacing = EditCellSpacing.Value();
    // The printer's DEVMODE is changed only when the orientation changes or while the layout has
    // no pages, as on the first call, so a layout is never made with a stale orientation.
    if (orientation != s.Orientation || m_layout.Pages.empty()) {
        s.Orientation = orientation;
        m_printer->SetOrientation(orientation);
    }
    LabelCellFont.SetText(DescribePrintFont(s.CellFont));
    LabelHeaderFont.SetText(DescribePrintFont(s.HeaderFont));
    // Every change lays the whole grid out again, on the printer's information context when there
    // is one.
    m_layout = LayoutForScreen(*m_printer, m_data, s);
    if (PanelSettingsPreview.Handle())
        ::InvalidateRect(PanelSettingsPreview.Handle(), nullptr, FALSE);
}

void TGridPrintSettingsForm::ChooseFontFor(TPrintFontSpec& font) {
    // The font dialog works in screen units, so the screen's DPI converts the point size.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    LOGFONTA lf = {};
    // 10 points at 96 dpi gives -MulDiv(10, 96, 72) = -13.
    lf.lfHeight = -::MulDiv(font.Size, dpi, 72);
    lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font.Italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied, followed by a NUL.
    lstrcpynA(lf.lfFaceName, font.Name.c_str(), LF_FACESIZE);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = m_hwnd;
    cf.lpLogFont = &lf;
    // CF_INITTOLOGFONTSTRUCT starts the dialog from lf, and CF_LIMITSIZE holds the choice between
    // nSizeMin and nSizeMax points.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_NOVERTFONTS;
    cf.nSizeMin = kMinPrintFontSize;
    cf.nSizeMax = kMaxPrintFontSize;
    if (!::ChooseFontA(&cf)) {
        if (::CommDlgExtendedError() != 0)
            Trace("ChooseFontA failed, error " + std::to_string(::CommDlgExtendedError()));
        return;
    }
    font.Name = lf.lfFaceName;
    // iPointSize is in tenths of a point, and adding 5 rounds to the nearest point: 105 gives 11
    // and 104 gives 10.
    font.Size = std::clamp((cf.iPointSize + 5) / 10, kMinPrintFontSize, kMaxPrintFontSize);
    // Weights below FW_BOLD, such as semibold 600, count as not bold.
    font.Bold = lf.lfWeight >= FW_BOLD;
    font.Italic = lf.lfItalic != 0;
    ControlsChanged();
}

void TGridPrintSettingsForm::ButtonOKClick() {
    // Clamp brings typed values into each spin edit's range before they are read.
    for (forms::TSpinEdit* spin : {&EditMarginLeft, &EditMarginTop, &EditMarginRight,
                                   &EditMarginBottom, &EditTitleSpacing, &EditCellSpacing})
        spin->Clamp();
    // The settings are read back after clamping, so the clamped values are the ones saved.
    ControlsChanged();
    // The dialog stays open when saving fails, so the chosen settings are not lost.
    if (!SaveGridPrintSettings(m_settings, m_key)) {
        ShowMessage(m_hwnd, kSettingsNotSavedText, os::kMbIconStop);
        return;
    }
    if (IsModal())
        EndModal(IDOK);
    else
        Destroy();
}
