// Printing the event list under Wine: the pages drawn into a metafile and a bitmap, the print
// settings in the registry, Print without a printer, and the preview and settings dialogs.
#include <windows.h>

#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "desktop/GridPrintRes.h"
#include "desktop/GridPrintWin32.h"
#include "tests/support/FakeOs.h"

namespace {

// Builds an event list of the given length; row r (counting from 0) is numbered "Action" r+1 and
// titled "Backup finished" r+1, so every row's number and title are distinct texts that a drawing
// can be searched for.
TGridPrintData EventList(int events) {
    TGridPrintData data;
    data.Title = "Created by Vesperon";
    data.ColumnCaptions = {"No", "Title", "Shutdown Event", "Activation Time", "Frequence"};
    data.ColumnWidths = {62, 212, 134, 113, 66};
    for (int i = 1; i <= events; ++i)
        data.Rows.push_back({"Action" + std::to_string(i), "Backup finished " + std::to_string(i),
                             "Power Off Safely", "23:15:00", "Weekly"});
    return data;
}

// Lays the data out on A4 at the screen's resolution, measured on a screen DC.
TGridPrintLayout ScreenLayout(const TGridPrintData& data, const TGridPrintSettings& settings) {
    // A screen DC measures the text, so the layout fits the same fonts that a metafile recorded
    // against the screen later draws with.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    // The paper is 210 by 297 mm (A4), upright, at the screen's vertical dots per inch.
    const auto layout = LayoutGridPrintOn(
        screen, PaperGeometry(210, 297, dpi, TPrintOrientation::Portrait), data, settings);
    ::ReleaseDC(nullptr, screen);
    return layout;
}

// The texts a page's drawing writes, read back from an enhanced metafile; a text drawn in a
// struck-out font is marked with a leading '-'.
std::vector<std::string> DrawnTexts(const TGridPrintLayout& layout, int index) {
    // A null reference DC makes the metafile record against the display, matching the DC
    // ScreenLayout measured on.
    HDC dc = ::CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    DrawGridPrintPage(dc, layout, index, TGridPrintSettings());
    HENHMETAFILE emf = ::CloseEnhMetaFile(dc);
    // struckFonts holds the handle-table indices of fonts created with lfStrikeOut set; struck
    // says whether the object selected last is one of them, and so whether the next texts get the
    // '-' mark.
    struct Reading {
        std::vector<std::string> texts;
        std::set<DWORD> struckFonts;
        bool struck = false;
    } reading;
    ::EnumEnhMetaFile(
        nullptr, emf,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM param) -> int {
            auto& out = *reinterpret_cast<Reading*>(param);
            const auto* base = reinterpret_cast<const char*>(record);
            const char* mark = out.struck ? "-" : "";
            if (record->iType == EMR_EXTCREATEFONTINDIRECTW) {
                const auto* r = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
                if (r->elfw.elfLogFont.lfStrikeOut) out.struckFonts.insert(r->ihFont);
            } else if (record->iType == EMR_SELECTOBJECT) {
                const auto* r = reinterpret_cast<const EMRSELECTOBJECT*>(record);
                // Indices with the high bit set name stock objects, which are never in the handle
                // table, so selecting one leaves struck as it was.
                if (!(r->ihObject & 0x80000000)) out.struck = out.struckFonts.count(r->ihObject);
            } else if (record->iType == EMR_EXTTEXTOUTW) {
                const auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
                // offString is a byte offset from the start of the record; each wide character is
                // narrowed to one char.
                const auto* chars = reinterpret_cast<const wchar_t*>(base + r->emrtext.offString);
                // ASCII texts only here
                out.texts.push_back(mark + std::string(chars, chars + r->emrtext.nChars));
            } else if (record->iType == EMR_EXTTEXTOUTA) {
                const auto* r = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
                out.texts.push_back(mark +
                                    std::string(base + r->emrtext.offString, r->emrtext.nChars));
            }
            // Returning nonzero keeps the enumeration going through every record.
            return 1;
        },
        &reading, nullptr);
    ::DeleteEnhMetaFile(emf);
    // The texts come back in the order the page drew them.
    return reading.texts;
}

// Counts exact matches only, so a text that merely contains the wanted one does not count.
int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST(GridPrintDrawing, EveryPageDrawsItsRowsHeaderTitleAndFooter) {
    TGridPrintData data = EventList(60);
    // Marks row 6, column 1 as struck out, so that row's title should come back as "-Backup
    // finished 7".
    data.StruckOut = {{6, 1}};  // a disabled event's title
    const auto layout = ScreenLayout(data, TGridPrintSettings());
    ASSERT_EQ(layout.Pages.size(), 2u);
    // seen[r] counts the pages on which row r's number and title each appear exactly once; the
    // final check wants 1 for every row, so no row is lost or printed twice across the page break.
    std::vector<int> seen(data.Rows.size(), 0);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto texts = DrawnTexts(layout, p);
        EXPECT_EQ(Count(texts, "Created by Vesperon"), 1);
        EXPECT_EQ(Count(texts, "Activation Time"), 1);
        EXPECT_EQ(Count(texts, "Page " + std::to_string(p + 1) + "/2"), 1);
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) {
                                    // The footer's date begins with today's date in dd/MM/yyyy
                                    // form; only one text per page may start with it.
                                    return t.rfind(FormatDateTime("dd/MM/yyyy", Now()), 0) == 0;
                                }),
                  1);
        for (int r = 0; r < static_cast<int>(data.Rows.size()); ++r) {
            const std::string title = (r == 6 ? "-" : "") + data.Rows[r][1];
            if (Count(texts, data.Rows[r][0]) == 1 && Count(texts, title) == 1) ++seen[r];
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(data.Rows.size()));
}

// Draws the first page of a three-row layout into a 32-bit DIB sized to the sheet and reads pixels
// back.
TEST(GridPrintDrawing, ShadesTheHeaderAndRulesTheGridInABitmap) {
    const auto layout = ScreenLayout(EventList(3), TGridPrintSettings());
    const auto& sheet = layout.Page;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = sheet.Width;
    // A negative height makes row 0 the top, so pixel coordinates match the layout's.
    info.bmiHeader.biHeight = -sheet.Height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    const RECT all = {0, 0, sheet.Width, sheet.Height};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    DrawGridPrintPage(dc, layout, 0, TGridPrintSettings());
    ::GdiFlush();

    const auto& page = layout.Pages[0];
    const auto& shade = page.Shades.at(0);
    // The shade is sampled two pixels inside its bottom-left corner, clear of the rules drawn
    // along its edges.
    EXPECT_EQ(::GetPixel(dc, shade.Left + 2, shade.Bottom - 2), RGB(230, 230, 230));
    const auto& rule = page.Lines.at(0);  // the rule above the header
    // Five pixels in from the rule's start, on its own row.
    EXPECT_EQ(::GetPixel(dc, rule.X1 + 5, rule.Y1), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(255, 255, 255));  // the margin stays blank
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST(GridPrintRegistry, SettingsSurviveInTheRegistryAndForeignValuesKeepDefaults) {
    const std::string key = "Software\\VesperonGridPrintTest";
    ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    // With the key deleted, loading yields exactly the default settings.
    EXPECT_TRUE(LoadGridPrintSettings(key) == TGridPrintSettings());

    TGridPrintSettings changed;
    changed.Borders = TPrintBorders::None;
    changed.HeaderFont = {"Courier New", 11, true, true};
    changed.PrintDateTime = false;
    changed.MarginTop = 42;
    changed.Orientation = TPrintOrientation::Landscape;
    ASSERT_TRUE(SaveGridPrintSettings(changed, key));
    EXPECT_TRUE(LoadGridPrintSettings(key) == changed);

    // A value of another type, as an older or foreign writer might leave it.
    HKEY handle;
    // Zero is ERROR_SUCCESS.
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &handle), 0);
    // MarginTop is rewritten as a DWORD; loading must then drop that one value back to its default
    // while the other stored values, such as Orientation, still load.
    const DWORD five = 5;
    ::RegSetValueExA(handle, "MarginTop", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five),
                     sizeof five);
    ::RegCloseKey(handle);
    EXPECT_EQ(LoadGridPrintSettings(key).MarginTop, TGridPrintSettings().MarginTop);
    EXPECT_EQ(LoadGridPrintSettings(key).Orientation, TPrintOrientation::Landscape);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

TEST(GridPrintCommand, WithoutAPrinterPrintSaysSoAndReturns) {
    PRINTDLGA probe = {};
    probe.lStructSize = sizeof probe;
    probe.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
    // PD_RETURNDEFAULT asks for the default printer without showing a dialog; on success both
    // returned handles must be freed.
    if (::PrintDlgA(&probe)) {
        ::GlobalFree(probe.hDevMode);
        ::GlobalFree(probe.hDevNames);
        GTEST_SKIP() << "SKIPPED: a default printer is installed in this Wine prefix";
    }
    // The fake records message boxes instead of showing them, and ScopedOs puts it in place of the
    // system seam until the scope ends.
    test::FakeOs fake;
    os::ScopedOs scoped(fake);
    GridPrint(nullptr, EventList(2));
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(fake.messageBoxes[0].text, kNoPrinterText);
    EXPECT_EQ(fake.messageBoxes[0].caption, "Vesperon");
    EXPECT_EQ(fake.messageBoxes[0].flags, os::kMbOk | os::kMbIconExclamation);
}

// Without a printer both dialogs lay the pages out on A4 at the screen's resolution.
bool NoDefaultPrinter() {
    // The same probe as above: true only when PrintDlgA finds no default printer.
    PRINTDLGA probe = {};
    probe.lStructSize = sizeof probe;
    probe.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
    if (!::PrintDlgA(&probe)) return true;
    ::GlobalFree(probe.hDevMode);
    ::GlobalFree(probe.hDevNames);
    return false;
}

// BM_CLICK makes the button send its click to the dialog just as a mouse click would.
void Click(HWND control) {
    ::SendMessageA(control, BM_CLICK, 0, 0);
}

TEST(GridPrintPreviewForm, OpensMaximisedPagesThroughAndPrintWithoutPrinterStaysOpen) {
    if (!NoDefaultPrinter()) GTEST_SKIP() << "SKIPPED: a default printer is installed";
    // Sixty rows fill two pages, so both paging buttons get to change state.
    const TGridPrintData data = EventList(60);
    TGridPrintPreviewForm form(data);
    ASSERT_TRUE(form.CreateModeless(nullptr));
    EXPECT_EQ(form.Caption(), "Preview");
    EXPECT_TRUE(::IsZoomed(form.Handle()));
    EXPECT_EQ(form.PageCount(), 2);
    EXPECT_EQ(form.LabelPage.Text(), "Page 1 of 2");
    EXPECT_FALSE(form.ButtonPrevious.Enabled());
    EXPECT_TRUE(form.ButtonNext.Enabled());
    EXPECT_EQ(form.ButtonPrinterSetup.Text(), "Printer Setup...");

    form.ButtonNext.Click();
    EXPECT_EQ(form.PageIndex(), 1);
    EXPECT_EQ(form.LabelPage.Text(), "Page 2 of 2");
    EXPECT_TRUE(form.ButtonPrevious.Enabled());
    EXPECT_FALSE(form.ButtonNext.Enabled());

    // The page panel fills the dialog below the buttons.
    RECT client, panel;
    ::GetClientRect(form.Handle(), &client);
    ::GetWindowRect(form.PanelPage.Handle(), &panel);
    ::MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&panel), 2);
    // The panel's screen rectangle is mapped into the form's client coordinates; its right and
    // bottom meet the client edges, and a top above zero leaves room for the buttons.
    EXPECT_EQ(panel.right, client.right);
    EXPECT_EQ(panel.bottom, client.bottom);
    EXPECT_GT(panel.top, 0);

    {
        // The fake is in place only around Print, catching the no-printer message; the form must
        // still be open afterwards.
        test::FakeOs fake;
        os::ScopedOs scoped(fake);
        form.ButtonPrint.Click();
        ASSERT_EQ(fake.messageBoxes.size(), 1u);
        EXPECT_EQ(fake.messageBoxes[0].text, kNoPrinterText);
    }
    EXPECT_TRUE(::IsWindow(form.Handle()));
    // IDCANCEL is the Close button; a null handle afterwards shows the form destroyed its window.
    Click(::GetDlgItem(form.Handle(), IDCANCEL));  // Close
    EXPECT_EQ(form.Handle(), nullptr);
}

TEST(GridPrintPreviewForm, UsesTheStoredSettings) {
    if (!NoDefaultPrinter()) GTEST_SKIP() << "SKIPPED: a default printer is installed";
    TGridPrintSettings stored;
    stored.Orientation = TPrintOrientation::Landscape;
    stored.PrintPageNumbers = false;
    // Saved under the default settings key, the one the form reads when it is created.
    ASSERT_TRUE(SaveGridPrintSettings(stored));
    const TGridPrintData data = EventList(3);
    TGridPrintPreviewForm form(data);
    ASSERT_TRUE(form.CreateModeless(nullptr));
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kGridPrintSettingsKey);
    EXPECT_GT(form.Layout().Page.Width, form.Layout().Page.Height);
    // With page numbers off, no text on the page may contain "Page ".
    for (const auto& t : form.Layout().Pages.at(0).Texts)
        EXPECT_EQ(t.Text.find("Page "), std::string::npos) << t.Text;
    form.Destroy();
}

TEST(GridPrintPreviewForm, PaintsThePageToScaleOnAGreyGround) {
    const auto layout = ScreenLayout(EventList(3), TGridPrintSettings());
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen, not with the memory DC, whose initial bitmap
    // is monochrome and would give a one-bit bitmap.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 400, 300);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    const RECT area = {0, 0, 400, 300};
    PaintPagePreview(dc, area, layout, 0, TGridPrintSettings());
    // A point at the left edge, halfway down, falls on the grey ground beside the centred page.
    EXPECT_EQ(::GetPixel(dc, 5, 150), RGB(128, 128, 128));
    // A4 upright in a 300-pixel-high panel with a gap of 10: 280 high, about 198 wide.
    int left = 0, right = 0;
    // Row 280 lies inside the page, below the three rows of text, so its white run spans the
    // page's full width.
    for (int x = 0; x < 400; ++x) {
        if (::GetPixel(dc, x, 280) != RGB(255, 255, 255)) continue;
        if (!left) left = x;
        right = x;
    }
    // 280 times 210 over 297 gives 197.98; two pixels allow for rounding.
    EXPECT_NEAR(right - left + 1, 198, 2);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST(GridPrintSettingsForm, ShowsTheStoredSettingsFollowsTheControlsAndOkSavesThem) {
    if (!NoDefaultPrinter()) GTEST_SKIP() << "SKIPPED: a default printer is installed";
    const std::string key = "Software\\VesperonGridPrintFormTest";
    ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    TGridPrintSettings stored;
    // Only the left margin differs from the defaults, so every other control should show a default
    // value.
    stored.MarginLeft = 20;
    ASSERT_TRUE(SaveGridPrintSettings(stored, key));

    const TGridPrintData data = EventList(5);
    TGridPrintSettingsForm form(data, key);
    ASSERT_TRUE(form.CreateModeless(nullptr));
    form.SetVisible(true);
    EXPECT_EQ(form.Caption(), "Print Settings");
    EXPECT_TRUE(form.RadioBordersGrid.Checked());
    EXPECT_TRUE(form.RadioPortrait.Checked());
    EXPECT_TRUE(form.CheckTitle.Checked());
    EXPECT_EQ(form.EditMarginLeft.Text(), "20");
    EXPECT_EQ(form.EditTitleSpacing.Text(), "11");
    EXPECT_EQ(form.LabelHeaderFont.Text(), "Tahoma, 8 pt, bold");
    EXPECT_LT(form.Layout().Page.Width, form.Layout().Page.Height);

    // The live preview follows each control.
    Click(form.RadioLandscape.Handle());
    // Each click updates Settings and Layout at once, without OK.
    EXPECT_EQ(form.Settings().Orientation, TPrintOrientation::Landscape);
    EXPECT_GT(form.Layout().Page.Width, form.Layout().Page.Height);
    Click(form.CheckTitle.Handle());
    EXPECT_FALSE(form.Settings().PrintTitle);
    for (const auto& t : form.Layout().Pages[0].Texts) EXPECT_NE(t.Font, TPrintFont::Title);
    Click(form.RadioBordersFrame.Handle());
    EXPECT_EQ(form.Layout().Pages[0].Lines.size(), 5u);
    // More than the largest margin allowed; OK saves it as kMaxPrintMargin.
    form.EditMarginTop.SetText("99");  // typed beyond the limit
    form.EditCellSpacing.SetText("7");
    EXPECT_EQ(form.Settings().CellSpacing, 7);

    // OK stores the settings under the form's key and destroys the window.
    form.ButtonOK.Click();
    EXPECT_EQ(form.Handle(), nullptr);
    // Built from stored, so the left margin of 20 must survive alongside the changes made through
    // the controls.
    TGridPrintSettings expected = stored;
    expected.Orientation = TPrintOrientation::Landscape;
    expected.PrintTitle = false;
    expected.Borders = TPrintBorders::OuterFrame;
    expected.MarginTop = kMaxPrintMargin;
    expected.CellSpacing = 7;
    EXPECT_TRUE(LoadGridPrintSettings(key) == expected);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
