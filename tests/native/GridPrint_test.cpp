/*
 * Tests the grid print layout: LayoutGridPrint turns a title, column captions and widths, rows and
 * struck-out cells, plus settings, paper geometry, a text measurer and a timestamp, into pages.
 * Each page carries row and column indices, positioned and clipped texts, lines and shades.
 * MonoMeasure makes every width predictable, and CheckLayout asserts what any layout must hold.
 * The fixture switches to United States format settings so the footer's date text is fixed, and
 * restores them afterwards. Separate tests cover WrapPrintText and the round trip of settings
 * through a string map.
 */
#include "desktop/GridPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// A monospaced device: every character 16 units wide, lines of 40 (titles 50) units, about what
// an 8-point font measures at 300 DPI.
class MonoMeasure : public TPrintMeasure {
  public:
    // Ignores the font: "Frequence" measures 9 × 16 = 144 units in any font.
    int TextWidth(TPrintFont, const std::string& text) override {
        return 16 * static_cast<int>(text.size());
    }
    int LineHeight(TPrintFont font) override { return font == TPrintFont::Title ? 50 : 40; }
};

// Builds events rows of five cells each, numbered from 1, under five captions and widths.
TGridPrintData EventList(int events, const std::string& title = "Created by Vesperon") {
    TGridPrintData data;
    data.Title = title;
    data.ColumnCaptions = {"No", "Title", "Shutdown Event", "Activation Time", "Frequence"};
    data.ColumnWidths = {62, 212, 134, 113, 66};
    for (int i = 1; i <= events; ++i)
        data.Rows.push_back({"Action" + std::to_string(i), "Evening shutdown " + std::to_string(i),
                             "Shutdown Safely", "22:30:00", "Daily"});
    return data;
}

// Millimetres to dots, rounded to nearest: 25.4 mm per inch, and +127 is half of 254; 15 mm at 300
// DPI gives 45127 / 254 = 177.
int Mm(int mm, int dpi) {
    return (mm * 10 * dpi + 127) / 254;
}

// The texts of a page in one font.
std::vector<std::string> TextsOf(const TPrintPage& page, TPrintFont font) {
    std::vector<std::string> texts;
    for (const auto& t : page.Texts)
        if (t.Font == font) texts.push_back(t.Text);
    return texts;
}

// Checks what every layout must hold: each row once per band of columns, the header heading
// every page, the footer numbering 1/m to m/m, every column printed, no text outside the
// margins or cut by its box.
void CheckLayout(const TGridPrintData& data, const TGridPrintSettings& settings,
                 const TGridPrintLayout& layout) {
    MonoMeasure measure;
    const auto& sheet = layout.Page;
    // Within the margins, or within the sheet where they leave less than a quarter of it.
    int left = Mm(settings.MarginLeft, sheet.DpiX);
    int right = sheet.Width - Mm(settings.MarginRight, sheet.DpiX);
    int top = Mm(settings.MarginTop, sheet.DpiY);
    int bottom = sheet.Height - Mm(settings.MarginBottom, sheet.DpiY);
    // With 60 mm margins on a narrow sheet the area can fall below a quarter, and then only the
    // sheet edge bounds the text.
    if (right - left < sheet.Width / 4) left = 0, right = sheet.Width;
    if (bottom - top < sheet.Height / 4) top = 0, bottom = sheet.Height;
    const int total = static_cast<int>(layout.Pages.size());
    // Even an empty list must yield one page carrying the header and footer.
    ASSERT_GE(total, 1);

    // Keyed by a page's column list, so pages of the same band pool their rows in page order; each
    // pool must be exactly 0..n-1.
    std::map<std::vector<int>, std::vector<int>> rowsPerBand;
    std::set<int> columns;
    for (int n = 0; n < total; ++n) {
        const TPrintPage& page = layout.Pages[n];
        ASSERT_FALSE(page.Rows.empty());
        // Index -1 in Rows marks the header row.
        EXPECT_EQ(page.Rows[0], -1) << "page " << n + 1 << " lacks the header row";
        if (settings.RepeatFixedColumns) {
            ASSERT_GE(page.Columns.size(), 1u);
            EXPECT_EQ(page.Columns[0], 0) << "fixed column missing on page " << n + 1;
        }
        auto& rows = rowsPerBand[page.Columns];
        // Skips the leading -1 so only data rows are pooled.
        rows.insert(rows.end(), page.Rows.begin() + 1, page.Rows.end());
        columns.insert(page.Columns.begin(), page.Columns.end());

        for (const auto& t : page.Texts) {
            const int width = measure.TextWidth(t.Font, t.Text);
            const int height = measure.LineHeight(t.Font);
            // Each text box, measured with the same metrics the layout used, must sit inside both
            // the usable area and its own clip box.
            EXPECT_GE(t.X, std::max(left, t.Clip.Left)) << t.Text;
            EXPECT_LE(t.X + width, std::min(right, t.Clip.Right)) << t.Text;
            EXPECT_GE(t.Y, std::max(top, t.Clip.Top)) << t.Text;
            EXPECT_LE(t.Y + height, std::min(bottom, t.Clip.Bottom)) << t.Text;
        }
        const auto footer = TextsOf(page, TPrintFont::Footer);
        const std::string number = "Page " + std::to_string(n + 1) + "/" + std::to_string(total);
        EXPECT_EQ(std::count(footer.begin(), footer.end(), number), 1) << number;
        // The footer carries `when` as formatted under the fixture's United States settings.
        EXPECT_EQ(std::count(footer.begin(), footer.end(), "05/03/2026 2:07:09 PM"), 1);
    }
    std::vector<int> all(data.Rows.size());
    for (int r = 0; r < static_cast<int>(all.size()); ++r) all[r] = r;
    // Catches a row printed twice, skipped, or moved out of order; with no rows every band must be
    // empty.
    for (const auto& band : rowsPerBand) EXPECT_EQ(band.second, all) << "rows lost or repeated";
    // The union of all bands must cover every caption, so no column is dropped.
    EXPECT_EQ(static_cast<int>(columns.size()), static_cast<int>(data.ColumnCaptions.size()));
}

class GridPrintLayoutTest : public ::testing::Test {
  protected:
    // Format settings are global, so TearDown resets them to keep other tests unaffected.
    void SetUp() override { SetFormatSettings(TFormatSettings::UnitedStates()); }
    void TearDown() override { ResetFormatSettings(); }
    TDateTime when = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 0);
    MonoMeasure measure;
};

TEST_F(GridPrintLayoutTest, EveryRowOnceHeaderOnEveryPageFooterNumbered) {
    struct Case {
        const char* name;
        int widthMm, heightMm;
        TPrintOrientation orientation;
        int margin;
        int events;
        int titleLength;    // 0: the program's title
        int expectedPages;  // 0: not checked
    };
    const auto P = TPrintOrientation::Portrait, L = TPrintOrientation::Landscape;
    // "A5 columns in two bands" expects 4 pages: 37 rows need two pages in each of the two column
    // bands.
    const Case cases[] = {
        {"A4 empty list", 210, 297, P, 15, 0, 0, 1},
        {"A4 one event", 210, 297, P, 15, 1, 0, 1},
        {"A4 37 events", 210, 297, P, 15, 37, 0, 1},
        {"A4 1000 events", 210, 297, P, 15, 1000, 0, 0},
        {"A4 landscape 1000 events", 210, 297, L, 15, 1000, 0, 0},
        {"Letter no margins 37 events", 216, 279, P, 0, 37, 0, 1},
        {"A4 widest margins 1000 events", 210, 297, P, 60, 1000, 0, 0},
        {"A5 landscape widest margins 37 events", 148, 210, L, 60, 37, 0, 0},
        {"A5 columns in two bands", 148, 210, P, 15, 37, 0, 4},
        {"A5 landscape 300-character title", 148, 210, L, 15, 37, 300, 0},
        {"A4 300-character title 1000 events", 210, 297, P, 10, 1000, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string title = "Created by Vesperon";
        if (c.titleLength) {
            title.clear();
            // Appends "word0 word1 …" until long enough, then cuts, which can leave a trailing
            // space or a word cut short.
            for (int i = 0; title.size() < static_cast<std::size_t>(c.titleLength); ++i)
                title += "word" + std::to_string(i) + " ";
            title.resize(c.titleLength);
        }
        const TGridPrintData data = EventList(c.events, title);
        TGridPrintSettings settings;
        settings.MarginLeft = settings.MarginTop = settings.MarginRight = settings.MarginBottom =
            c.margin;
        settings.Orientation = c.orientation;
        // All cases print at 300 DPI, so Mm(…, 300) gives the margins in dots.
        const auto page = PaperGeometry(c.widthMm, c.heightMm, 300, c.orientation);
        const auto layout = LayoutGridPrint(data, settings, page, measure, when);
        CheckLayout(data, settings, layout);
        if (c.expectedPages) {
            EXPECT_EQ(static_cast<int>(layout.Pages.size()), c.expectedPages);
        }

        // The title heads every page whole, wrapped at spaces.
        for (const auto& p : layout.Pages) {
            std::string joined;
            // Rejoins wrapped title lines with single spaces; since the words are separated by one
            // space, this must rebuild the title.
            for (const auto& line : TextsOf(p, TPrintFont::Title))
                joined += (joined.empty() ? "" : " ") + line;
            // Trailing spaces are trimmed because a wrap drops them.
            EXPECT_EQ(joined, title.substr(0, title.find_last_not_of(' ') + 1));
        }
    }
}

TEST_F(GridPrintLayoutTest, ColumnsSplitIntoBandsRepeatTheFixedColumnUnlessSwitchedOff) {
    const TGridPrintData data = EventList(5);
    TGridPrintSettings settings;
    const auto a5 = PaperGeometry(148, 210, 300, TPrintOrientation::Portrait);
    auto layout = LayoutGridPrint(data, settings, a5, measure, when);
    // On A5 portrait the five columns don't fit one width, so the 5 rows give one page per band:
    // columns 0 to 2, then 3 and 4 with column 0 repeated.
    ASSERT_EQ(layout.Pages.size(), 2u);
    EXPECT_EQ(layout.Pages[0].Columns, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(layout.Pages[1].Columns, (std::vector<int>{0, 3, 4}));

    settings.RepeatFixedColumns = false;
    layout = LayoutGridPrint(data, settings, a5, measure, when);
    ASSERT_EQ(layout.Pages.size(), 2u);
    // With repetition off the second band keeps only its own columns.
    EXPECT_EQ(layout.Pages[1].Columns, (std::vector<int>{3, 4}));
    CheckLayout(data, settings, layout);
}

TEST_F(GridPrintLayoutTest, CaptionsAreNotBrokenInsideAWordWhileThePageHasRoom) {
    TGridPrintData data = EventList(1);
    // The last column is narrowed to 20 while its caption measures 144 units; the caption must
    // still come out as one Header text.
    data.ColumnWidths = {62, 212, 134, 113, 20};
    const auto a4 = PaperGeometry(210, 297, 300, TPrintOrientation::Portrait);
    const auto layout = LayoutGridPrint(data, TGridPrintSettings(), a4, measure, when);
    const auto header = TextsOf(layout.Pages[0], TPrintFont::Header);
    EXPECT_EQ(std::count(header.begin(), header.end(), "Frequence"), 1);
}

TEST_F(GridPrintLayoutTest, StruckOutCellsAreStruckOnEveryLineAndNoOtherText) {
    TGridPrintData data = EventList(3);
    data.Rows[1][1] = "a disabled event whose title wraps over several lines of its column";
    data.ColumnWidths[1] = 100;
    // StruckOut holds (row, column) pairs; {1, 1} is the wrapped title cell of the second row.
    data.StruckOut = {{1, 1}};
    const auto a4 = PaperGeometry(210, 297, 300, TPrintOrientation::Portrait);
    const auto layout = LayoutGridPrint(data, TGridPrintSettings(), a4, measure, when);
    std::string struck;
    for (const auto& t : layout.Pages[0].Texts)
        if (t.StrikeOut) struck += (struck.empty() ? "" : " ") + t.Text;
    EXPECT_EQ(struck, data.Rows[1][1]);
}

TEST_F(GridPrintLayoutTest, CellWiderThanThePageIsNarrowedAndWrappedWithoutLoss) {
    TGridPrintData data = EventList(0);
    // Far wider than the printable width of A4, so the layout has to narrow the column.
    data.ColumnWidths[1] = 5000;
    std::string text;
    for (int i = 0; i < 60; ++i) text += "segment" + std::to_string(i) + " ";
    text += std::string(300, 'x');  // one word longer than any line
    data.Rows.push_back({"Action1", text, "Suspend", "08:00:00", "Once"});
    data.Rows.push_back({"Action2", "short", "Suspend", "09:00:00", "Once"});
    TGridPrintSettings settings;
    const auto a4 = PaperGeometry(210, 297, 300, TPrintOrientation::Portrait);
    const auto layout = LayoutGridPrint(data, settings, a4, measure, when);
    CheckLayout(data, settings, layout);

    std::string printed, expected;
    for (const auto& page : layout.Pages)
        for (const auto& t : page.Texts)
            if (t.Font == TPrintFont::Cell && t.Clip.Right - t.Clip.Left > 1000)
                printed += t.Text;  // only the narrowed column is that wide
    // Spaces are removed on both sides so wrap points don't matter; the 300 x's must be split
    // across lines with no character lost.
    for (char ch : text)
        if (ch != ' ') expected += ch;
    expected += "short";
    printed.erase(std::remove(printed.begin(), printed.end(), ' '), printed.end());
    EXPECT_EQ(printed, expected);
}

TEST_F(GridPrintLayoutTest, RowTallerThanAPageIsCutToOnePageAndTheNextRowsFollow) {
    TGridPrintData data = EventList(3);
    // One 20000-character word wraps into far more lines than a page holds, so the row is cut to
    // one page of its own.
    data.Rows[1][1] = std::string(20000, 'y');
    TGridPrintSettings settings;
    const auto a4 = PaperGeometry(210, 297, 300, TPrintOrientation::Portrait);
    const auto layout = LayoutGridPrint(data, settings, a4, measure, when);
    CheckLayout(data, settings, layout);
    ASSERT_EQ(layout.Pages.size(), 3u);
    // Page 2 holds only the header and the cut row; row 2 follows on page 3.
    EXPECT_EQ(layout.Pages[1].Rows, (std::vector<int>{-1, 1}));
}

TEST_F(GridPrintLayoutTest, BordersAndOptionalParts) {
    const TGridPrintData data = EventList(2);
    const auto a4 = PaperGeometry(210, 297, 300, TPrintOrientation::Portrait);
    TGridPrintSettings settings;
    auto layout = LayoutGridPrint(data, settings, a4, measure, when);
    // Grid lines: a rule above each of the 3 rows and below the last, one per column edge.
    EXPECT_EQ(layout.Pages[0].Lines.size(), 4u + 6u);
    // The single shade is the header row's background, which the last check locates.
    EXPECT_EQ(layout.Pages[0].Shades.size(), 1u);

    settings.Borders = TPrintBorders::OuterFrame;
    EXPECT_EQ(LayoutGridPrint(data, settings, a4, measure, when).Pages[0].Lines.size(), 5u);

    settings.Borders = TPrintBorders::None;
    settings.PrintTitle = settings.PrintDateTime = settings.PrintPageNumbers = false;
    layout = LayoutGridPrint(data, settings, a4, measure, when);
    EXPECT_TRUE(layout.Pages[0].Lines.empty());
    EXPECT_TRUE(TextsOf(layout.Pages[0], TPrintFont::Title).empty());
    EXPECT_TRUE(TextsOf(layout.Pages[0], TPrintFont::Footer).empty());
    // With title off, the header starts at the top margin: the default 15 mm, 177 dots at 300 DPI.
    EXPECT_EQ(layout.Pages[0].Shades[0].Top, Mm(15, 300));  // the header moves to the top
}

// "a  b" shows runs of spaces make no empty line, "ab cdefgh" breaks at the space before splitting
// the long word, and width 3, below one character, still places one character per line.
TEST(GridPrintWrap, BreaksAtSpacesAndInsideOverlongWords) {
    MonoMeasure m;  // 16 units a character
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 100, {""}},
        {"fits", 64, {"fits"}},
        {"two words", 80, {"two", "words"}},
        {"a  b", 16, {"a", "b"}},
        {"abcdefgh", 48, {"abc", "def", "gh"}},
        {"ab cdefgh", 48, {"ab", "cde", "fgh"}},
        {"narrow", 3, {"n", "a", "r", "r", "o", "w"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapPrintText(m, TPrintFont::Cell, c.text, c.width), c.lines) << c.text;
}

TEST(GridPrintSettings, RoundTripAndBadStoredValuesKeepTheDefaults) {
    TGridPrintSettings changed;
    changed.Borders = TPrintBorders::OuterFrame;
    changed.CellFont = {"Courier New", 10, false, true};
    changed.HeaderFont = {"Arial", 12, true, true};
    changed.PrintTitle = changed.PrintDateTime = changed.PrintPageNumbers = false;
    changed.RepeatFixedColumns = false;
    changed.MarginLeft = 0;
    changed.MarginTop = 5;
    changed.MarginRight = 25;
    changed.MarginBottom = 60;
    changed.TitleSpacing = 0;
    changed.CellSpacing = 8;
    changed.Orientation = TPrintOrientation::Landscape;
    const auto values = GridPrintSettingsToValues(changed);
    // The vector of pairs becomes a map through its iterator range, and the result must equal the
    // changed settings field for field.
    EXPECT_TRUE(GridPrintSettingsFromValues({values.begin(), values.end()}) == changed);
    EXPECT_TRUE(GridPrintSettingsFromValues({}) == TGridPrintSettings());

    // Each value must be rejected: out of range, empty or 32 characters long, non-numeric, outside
    // 0 to 60 for margins (0 and 60 round-trip above), overflowing, or in exponent or hex form.
    const std::map<std::string, std::string> bad = {
        {"Borders", "3"},
        {"CellFontName", ""},
        {"HeaderFontName", std::string(32, 'A')},
        {"CellFontSize", "400"},
        {"HeaderFontSize", "8pt"},
        {"PrintTitle", "yes"},
        {"PrintDateTime", "2"},
        {"MarginLeft", "-1"},
        {"MarginTop", "61"},
        {"MarginRight", ""},
        {"MarginBottom", "99999999999"},
        {"TitleSpacing", "1e3"},
        {"Orientation", "-0x1"},
    };
    // Each bad entry falls back to its own default, so the whole result equals default settings.
    EXPECT_TRUE(GridPrintSettingsFromValues(bad) == TGridPrintSettings());
}

}  // namespace
