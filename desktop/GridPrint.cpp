/*
 * Turns the grid data and print settings into a page layout, and turns settings into name and text
 * pairs and back. LayoutGridPrint builds a Layouter whose Run calls Margins, Columns and Paginate
 * in that order, because each step reads fields the step before set: the printable area and
 * padding, then column widths and bands, then title, header and row chunks. Run then emits one
 * page per row chunk and band, every band of a chunk before the next chunk. ValueReader changes a
 * field only when its stored text parses within range, so a bad value keeps the default.
 * WrapPrintText wraps the title, the captions and the cells alike.
 */
#include "desktop/GridPrint.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Columns uses this for a column that has a caption but no entry in ColumnWidths.
constexpr int kDefaultColumnWidth = 64;  // pixels at 96 DPI, for a column without a width
constexpr int kMaxFontNameLength = 31;   // what a GDI font face name holds

// Rounds to the nearest unit by adding half the divisor before dividing, in long long so value *
// dpi cannot overflow int; Scale(3, 300, 96) is (900 + 48) / 96 = 9.
int Scale(int value, int dpi, int from) {
    return static_cast<int>((static_cast<long long>(value) * dpi + from / 2) / from);
}
// Tenths of a millimetre over 254 tenths per inch: 15 mm at 600 DPI is (90000 + 127) / 254 = 354
// device units.
int MmToDevice(int mm, int dpi) {
    return Scale(mm * 10, dpi, 254);
}

// --- Settings as values --------------------------------------------------------------------------

std::string BoolText(bool value) {
    // ValueReader::Bool reads this back and accepts only text that parses to 0 or 1.
    return value ? "1" : "0";
}

// Writes result only on success, so callers keep their value on failure. At most nine characters
// keeps the number inside a 32-bit long. The end check rejects trailing text such as "12x", and
// out-of-range values are rejected, not clamped.
bool ParseInt(const std::string& text, int low, int high, int& result) {
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    result = static_cast<int>(value);
    return true;
}

// Holds a reference to the map, so it must not outlive it; every reader leaves its field untouched
// when the name is missing or its text is rejected.
class ValueReader {
  public:
    explicit ValueReader(const std::map<std::string, std::string>& values) : m_values(values) {}

    void Int(const char* name, int low, int high, int& field) const {
        auto it = m_values.find(name);
        if (it != m_values.end()) ParseInt(it->second, low, high, field);
    }
    // Only text that parses to 0 or 1 changes the field; "2" or "yes" keeps the default.
    void Bool(const char* name, bool& field) const {
        int value = 0;
        auto it = m_values.find(name);
        if (it != m_values.end() && ParseInt(it->second, 0, 1, value)) field = value == 1;
    }
    // An empty name, one longer than kMaxFontNameLength or one holding a control character below
    // 0x20 keeps the current name.
    void FontName(const char* name, std::string& field) const {
        auto it = m_values.find(name);
        if (it == m_values.end()) return;
        const std::string& text = it->second;
        if (text.empty() || text.size() > kMaxFontNameLength) return;
        for (unsigned char c : text)
            if (c < 0x20) return;
        field = text;
    }

  private:
    const std::map<std::string, std::string>& m_values;
};

// Names are prefix plus suffix, such as "CellFontSize"; FontFromValues reads exactly these names
// back.
void FontToValues(const std::string& prefix, const TPrintFontSpec& font,
                  std::vector<std::pair<std::string, std::string>>& values) {
    values.emplace_back(prefix + "FontName", font.Name);
    values.emplace_back(prefix + "FontSize", std::to_string(font.Size));
    values.emplace_back(prefix + "FontBold", BoolText(font.Bold));
    values.emplace_back(prefix + "FontItalic", BoolText(font.Italic));
}

// The size is held to kMinPrintFontSize..kMaxPrintFontSize; a size outside it keeps the default.
void FontFromValues(const ValueReader& reader, const std::string& prefix, TPrintFontSpec& font) {
    reader.FontName((prefix + "FontName").c_str(), font.Name);
    reader.Int((prefix + "FontSize").c_str(), kMinPrintFontSize, kMaxPrintFontSize, font.Size);
    reader.Bool((prefix + "FontBold").c_str(), font.Bold);
    reader.Bool((prefix + "FontItalic").c_str(), font.Italic);
}

// --- Layout --------------------------------------------------------------------------------------

// Keeps the first `keep` lines of a cell (at least one).
void CutLines(std::vector<std::string>& lines, int keep) {
    // Callers derive keep by dividing a height that may be smaller than one line, giving 0 or
    // less; one line is always kept.
    keep = std::max(keep, 1);
    if (static_cast<int>(lines.size()) > keep) lines.resize(keep);
}

// Lines is the most lines any cell wrapped to; WrapPrintText gives each cell at least one line, so
// it is never 0.
struct RowText {
    std::vector<std::vector<std::string>> Cells;  // per grid column, its wrapped lines
    int Lines = 1;
};

// Holds references to its inputs and lives only for one LayoutGridPrint call.
class Layouter {
  public:
    Layouter(const TGridPrintData& data, const TGridPrintSettings& settings,
             const TPrintPageGeometry& page, TPrintMeasure& measure)
        : m_data(data), m_settings(settings), m_page(page), m_measure(measure) {}

    TGridPrintLayout Run(TDateTime printedAt);

  private:
    void Margins();
    void Columns();
    RowText Wrap(const std::vector<std::string>& cells, TPrintFont font);
    void Paginate();
    void Emit(const std::pair<int, int>& rows, const std::vector<int>& band, int number, int total,
              const std::string& when, TPrintPage& page);
    // Line count times the font's line height plus padding above and below: two lines of 40 with
    // m_padY 12 give 104.
    int RowHeight(int lines, TPrintFont font) {
        return lines * m_measure.LineHeight(font) + 2 * m_padY;
    }

    const TGridPrintData& m_data;
    const TGridPrintSettings& m_settings;
    const TPrintPageGeometry& m_page;
    TPrintMeasure& m_measure;

    // m_right and m_bottom are coordinates of the area's far edges, not margin sizes.
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;  // the printable area inside margins
    int m_padX = 0, m_padY = 0, m_spacing = 0;
    int m_columns = 0;
    std::vector<int> m_widths;              // printed width per grid column
    std::vector<std::vector<int>> m_bands;  // the grid columns of each band of pages
    std::vector<std::string> m_title;
    int m_bodyTop = 0, m_bodyBottom = 0, m_footerTop = 0;
    bool m_footer = false;
    RowText m_header;
    std::vector<RowText> m_rows;
    std::vector<std::pair<int, int>> m_chunks;  // first and past-last row of each page's rows
};

void Layouter::Margins() {
    int left = MmToDevice(m_settings.MarginLeft, m_page.DpiX);
    int right = MmToDevice(m_settings.MarginRight, m_page.DpiX);
    int top = MmToDevice(m_settings.MarginTop, m_page.DpiY);
    int bottom = MmToDevice(m_settings.MarginBottom, m_page.DpiY);
    // Margins may take at most three quarters of the sheet each way, shrunk in proportion.
    auto shrink = [](int& a, int& b, int size) {
        // Each pair is scaled down by the same factor: width 1000, left 500 and right 400 exceed
        // the limit 750, so left becomes 500 * 750 / 900 = 416 and right 333.
        const int limit = size * 3 / 4;
        if (a + b <= limit) return;
        const long long sum = static_cast<long long>(a) + b;
        a = static_cast<int>(a * limit / sum);
        b = static_cast<int>(b * limit / sum);
    };
    shrink(left, right, m_page.Width);
    shrink(top, bottom, m_page.Height);
    m_left = left;
    m_right = m_page.Width - right;
    m_top = top;
    m_bottom = m_page.Height - bottom;
    // Scaled separately per axis because DpiX and DpiY may differ.
    m_padX = Scale(m_settings.CellSpacing, m_page.DpiX, 96);
    m_padY = Scale(m_settings.CellSpacing, m_page.DpiY, 96);
    m_spacing = Scale(m_settings.TitleSpacing, m_page.DpiY, 96);
}

void Layouter::Columns() {
    // The larger of the two lists sets the column count, so a caption without a width or a width
    // without a caption still gets a column.
    m_columns =
        static_cast<int>(std::max(m_data.ColumnCaptions.size(), m_data.ColumnWidths.size()));
    const int width = m_right - m_left;
    m_widths.assign(m_columns, 0);
    for (int c = 0; c < m_columns; ++c) {
        const int screen = c < static_cast<int>(m_data.ColumnWidths.size()) ? m_data.ColumnWidths[c]
                                                                            : kDefaultColumnWidth;
        // A negative screen width counts as 0, and every column keeps at least one device unit.
        m_widths[c] = std::max(1, Scale(std::max(screen, 0), m_page.DpiX, 96));
    }
    // A column narrower than the longest word of its caption is widened while the page has room,
    // so that no caption is broken inside a word.
    int total = 0;
    for (int w : m_widths) total += w;
    for (int c = 0; c < m_columns && c < static_cast<int>(m_data.ColumnCaptions.size()); ++c) {
        int need = 0;
        const std::string& caption = m_data.ColumnCaptions[c];
        for (std::size_t at = 0; at < caption.size();) {
            std::size_t end = caption.find(' ', at);
            if (end == std::string::npos) end = caption.size();
            need = std::max(need,
                            m_measure.TextWidth(TPrintFont::Header, caption.substr(at, end - at)));
            at = end + 1;
        }
        need += 2 * m_padX;
        // Widening is done only while the whole table still fits the width, so it never by itself
        // pushes the table into bands: a 50-wide column whose longest word needs 80 grows when the
        // total goes from 900 to 930 on a 1000-wide area.
        if (need > m_widths[c] && total + need - m_widths[c] <= width) {
            total += need - m_widths[c];
            m_widths[c] = need;
        }
    }
    // Clamped so a FixedCols that is negative or larger than the column count cannot index past
    // m_widths.
    const int fixed = std::clamp(m_data.FixedCols, 0, m_columns);
    int fixedWidth = 0;
    for (int c = 0; c < fixed; ++c) fixedWidth += m_widths[c];

    m_bands.clear();
    // Everything fits: one band of all columns, and no column is narrowed.
    if (total <= width) {
        std::vector<int> all;
        for (int c = 0; c < m_columns; ++c) all.push_back(c);
        m_bands.push_back(all);
        return;
    }
    // Fixed columns head every band while they leave at least half of the width to the others.
    const bool repeat = m_settings.RepeatFixedColumns && fixed > 0 && fixedWidth <= width / 2;
    const int first = repeat ? fixed : 0;
    const int room = repeat ? width - fixedWidth : width;
    std::vector<int> band;
    int used = 0;
    for (int c = first; c < m_columns; ++c) {
        // A single column wider than a band is narrowed to the room, and a new band starts only
        // when the current one holds a column, so every band has at least one column.
        m_widths[c] = std::min(m_widths[c], room);
        if (!band.empty() && used + m_widths[c] > room) {
            m_bands.push_back(band);
            band.clear();
            used = 0;
        }
        band.push_back(c);
        used += m_widths[c];
    }
    // Ensures at least one band, so Run always emits pages.
    if (!band.empty() || m_bands.empty()) m_bands.push_back(band);
    // Inserting from the last fixed column to the first at the front keeps them in order 0, 1, and
    // so on; fixed columns keep their full widths because the narrowing loop starts past them.
    if (repeat) {
        for (auto& b : m_bands)
            for (int c = fixed - 1; c >= 0; --c) b.insert(b.begin(), c);
    }
}

// Cells missing from a short row wrap as empty text; each cell wraps to its column width less the
// padding on both sides.
RowText Layouter::Wrap(const std::vector<std::string>& cells, TPrintFont font) {
    RowText row;
    row.Cells.resize(m_columns);
    for (int c = 0; c < m_columns; ++c) {
        // Static so the reference taken below stays valid after this iteration.
        static const std::string kEmpty;
        const std::string& text = c < static_cast<int>(cells.size()) ? cells[c] : kEmpty;
        row.Cells[c] = WrapPrintText(m_measure, font, text, m_widths[c] - 2 * m_padX);
        row.Lines = std::max(row.Lines, static_cast<int>(row.Cells[c].size()));
    }
    return row;
}

void Layouter::Paginate() {
    // Title at the top, capped at a quarter of the printable height.
    int y = m_top;
    m_title.clear();
    if (m_settings.PrintTitle && !m_data.Title.empty()) {
        m_title = WrapPrintText(m_measure, TPrintFont::Title, m_data.Title, m_right - m_left);
        const int lineHeight = std::max(1, m_measure.LineHeight(TPrintFont::Title));
        // The title keeps at most a quarter of the printable height in lines: 4000 high with
        // 100-high lines keeps 10.
        CutLines(m_title, (m_bottom - m_top) / 4 / lineHeight);
        y += static_cast<int>(m_title.size()) * lineHeight + m_spacing;
    }
    m_bodyTop = y;
    // Footer space is reserved only when the date or page numbers print; the body then ends one
    // title spacing above the footer line.
    m_footer = m_settings.PrintDateTime || m_settings.PrintPageNumbers;
    m_footerTop = m_bottom - m_measure.LineHeight(TPrintFont::Footer);
    m_bodyBottom = m_footer ? m_footerTop - m_spacing : m_bottom;

    // The header may take a quarter of the body, a row all of what the header leaves.
    const int body = std::max(1, m_bodyBottom - m_bodyTop);
    m_header = Wrap(m_data.ColumnCaptions, TPrintFont::Header);
    const int headerLine = std::max(1, m_measure.LineHeight(TPrintFont::Header));
    // With a body of 3000, m_padY 12 and 50-high header lines, the header keeps at most (750 - 24)
    // / 50 = 14 lines.
    const int headerLines = std::max(1, (body / 4 - 2 * m_padY) / headerLine);
    if (m_header.Lines > headerLines) {
        for (auto& cell : m_header.Cells) CutLines(cell, headerLines);
        m_header.Lines = headerLines;
    }
    const int headerHeight = RowHeight(m_header.Lines, TPrintFont::Header);
    const int cellLine = std::max(1, m_measure.LineHeight(TPrintFont::Cell));
    // A cell row may use all the body height the header leaves, so a cut row always fits a page on
    // its own.
    const int rowLines = std::max(1, (body - headerHeight - 2 * m_padY) / cellLine);

    m_rows.clear();
    m_chunks.clear();
    const int count = static_cast<int>(m_data.Rows.size());
    int first = 0;
    y = m_bodyTop + headerHeight;
    for (int r = 0; r < count; ++r) {
        RowText row = Wrap(m_data.Rows[r], TPrintFont::Cell);
        if (row.Lines > rowLines) {
            for (auto& cell : row.Cells) CutLines(cell, rowLines);
            row.Lines = rowLines;
        }
        const int height = RowHeight(row.Lines, TPrintFont::Cell);
        // A page breaks only when it already holds a row, so each chunk gets at least one row.
        if (r > first && y + height > m_bodyBottom) {
            m_chunks.emplace_back(first, r);
            first = r;
            y = m_bodyTop + headerHeight;
        }
        y += height;
        m_rows.push_back(std::move(row));
    }
    // Always appended, so a grid with no rows still yields the chunk (0, 0) and one page with the
    // header alone.
    m_chunks.emplace_back(first, count);
}

// Every page repeats the title and header; rows gives the page's first and past-last row.
void Layouter::Emit(const std::pair<int, int>& rows, const std::vector<int>& band, int number,
                    int total, const std::string& when, TPrintPage& page) {
    page.Columns = band;
    // Title lines, centred between the margins.
    const int titleLine = m_measure.LineHeight(TPrintFont::Title);
    int y = m_top;
    for (const auto& line : m_title) {
        const int w = m_measure.TextWidth(TPrintFont::Title, line);
        // A title line wider than the area starts at the left margin and is cut by its clip
        // rectangle.
        const int x = m_left + std::max(0, (m_right - m_left - w) / 2);
        page.Texts.push_back(
            {TPrintFont::Title, x, y, {m_left, y, m_right, y + titleLine}, line, false});
        y += titleLine;
    }

    // The table: header row, then the rows of this page.
    int tableRight = m_left;
    for (int c : band) tableRight += m_widths[c];
    y = m_bodyTop;
    std::vector<int> rowTops;
    // Row -1 is the header: shaded across the band, never struck through. rowTops keeps each row's
    // top for the border rules below.
    auto emitRow = [&](int r, const RowText& text, TPrintFont font) {
        const int height = RowHeight(text.Lines, font);
        const int line = m_measure.LineHeight(font);
        if (r < 0) page.Shades.push_back({m_left, y, tableRight, y + height});
        int x = m_left;
        for (int c : band) {
            const TPrintRect clip{x, y, x + m_widths[c], y + height};
            // StruckOut is keyed by grid row and column indices, not by positions on the page.
            const bool struck = r >= 0 && m_data.StruckOut.count({r, c}) > 0;
            int ty = y + m_padY;
            for (const auto& cellLine : text.Cells[c]) {
                // Empty lines emit no text but still move ty down, so later lines keep their
                // places.
                if (!cellLine.empty())
                    page.Texts.push_back({font, x + m_padX, ty, clip, cellLine, struck});
                ty += line;
            }
            x += m_widths[c];
        }
        page.Rows.push_back(r);
        rowTops.push_back(y);
        y += height;
    };
    emitRow(-1, m_header, TPrintFont::Header);
    for (int r = rows.first; r < rows.second; ++r) emitRow(r, m_rows[r], TPrintFont::Cell);
    const int tableBottom = y;

    if (m_settings.Borders == TPrintBorders::GridLines) {
        // GridLines: a rule on every row top and the table bottom, plus a vertical rule at the
        // left and after each column.
        for (int top : rowTops) page.Lines.push_back({m_left, top, tableRight, top});
        page.Lines.push_back({m_left, tableBottom, tableRight, tableBottom});
        int x = m_left;
        page.Lines.push_back({x, m_bodyTop, x, tableBottom});
        for (int c : band) {
            x += m_widths[c];
            page.Lines.push_back({x, m_bodyTop, x, tableBottom});
        }
    } else if (m_settings.Borders == TPrintBorders::OuterFrame) {
        // The second row's top is the header's bottom; a page with only the header uses the table
        // bottom.
        const int headerBottom = rowTops.size() > 1 ? rowTops[1] : tableBottom;
        page.Lines.push_back({m_left, m_bodyTop, tableRight, m_bodyTop});
        page.Lines.push_back({m_left, headerBottom, tableRight, headerBottom});
        page.Lines.push_back({m_left, tableBottom, tableRight, tableBottom});
        page.Lines.push_back({m_left, m_bodyTop, m_left, tableBottom});
        page.Lines.push_back({tableRight, m_bodyTop, tableRight, tableBottom});
    }

    // Footer: date and time in the centre, the page number on the right.
    if (!m_footer) return;
    const int footerLine = m_measure.LineHeight(TPrintFont::Footer);
    const TPrintRect footerClip{m_left, m_footerTop, m_right, m_footerTop + footerLine};
    if (m_settings.PrintDateTime) {
        const int w = m_measure.TextWidth(TPrintFont::Footer, when);
        const int x = m_left + std::max(0, (m_right - m_left - w) / 2);
        page.Texts.push_back({TPrintFont::Footer, x, m_footerTop, footerClip, when, false});
    }
    if (m_settings.PrintPageNumbers) {
        const std::string text = "Page " + std::to_string(number) + "/" + std::to_string(total);
        // Right-aligned at the margin, but never starting left of the left margin.
        const int x = std::max(m_left, m_right - m_measure.TextWidth(TPrintFont::Footer, text));
        page.Texts.push_back({TPrintFont::Footer, x, m_footerTop, footerClip, text, false});
    }
}

TGridPrintLayout Layouter::Run(TDateTime printedAt) {
    Margins();
    Columns();
    Paginate();
    TGridPrintLayout layout;
    layout.Page = m_page;
    // Pages are numbered chunk first: with 3 chunks and 2 bands, pages 1 and 2 are the first rows
    // in bands 0 and 1, and the total is 6.
    const int total = static_cast<int>(m_chunks.size() * m_bands.size());
    // Formatted once so every page shows the same date and time.
    const std::string when = GridPrintDateTimeText(printedAt);
    int number = 0;
    for (const auto& chunk : m_chunks) {
        for (const auto& band : m_bands) {
            layout.Pages.emplace_back();
            Emit(chunk, band, ++number, total, when, layout.Pages.back());
        }
    }
    return layout;
}

}  // namespace

bool TGridPrintSettings::operator==(const TGridPrintSettings& o) const {
    // Compares the stored text form, which covers every field of the settings, fonts included.
    return GridPrintSettingsToValues(*this) == GridPrintSettingsToValues(o);
}

std::vector<std::pair<std::string, std::string>> GridPrintSettingsToValues(
    const TGridPrintSettings& s) {
    std::vector<std::pair<std::string, std::string>> values;
    // Enums are stored as their integer values; GridPrintSettingsFromValues reads them back within
    // those enumerators' ranges.
    values.emplace_back("Borders", std::to_string(static_cast<int>(s.Borders)));
    FontToValues("Cell", s.CellFont, values);
    FontToValues("Header", s.HeaderFont, values);
    values.emplace_back("PrintTitle", BoolText(s.PrintTitle));
    values.emplace_back("PrintDateTime", BoolText(s.PrintDateTime));
    values.emplace_back("PrintPageNumbers", BoolText(s.PrintPageNumbers));
    values.emplace_back("RepeatFixedColumns", BoolText(s.RepeatFixedColumns));
    values.emplace_back("MarginLeft", std::to_string(s.MarginLeft));
    values.emplace_back("MarginTop", std::to_string(s.MarginTop));
    values.emplace_back("MarginRight", std::to_string(s.MarginRight));
    values.emplace_back("MarginBottom", std::to_string(s.MarginBottom));
    values.emplace_back("TitleSpacing", std::to_string(s.TitleSpacing));
    values.emplace_back("CellSpacing", std::to_string(s.CellSpacing));
    values.emplace_back("Orientation", std::to_string(static_cast<int>(s.Orientation)));
    return values;
}

// Starts from the defaults so any value not read keeps them. Borders and Orientation pass through
// an int limited to 0..2 and 0..1, so the cast yields a declared enumerator.
TGridPrintSettings GridPrintSettingsFromValues(const std::map<std::string, std::string>& values) {
    TGridPrintSettings s;
    const ValueReader reader(values);
    int borders = static_cast<int>(s.Borders);
    reader.Int("Borders", 0, 2, borders);
    s.Borders = static_cast<TPrintBorders>(borders);
    FontFromValues(reader, "Cell", s.CellFont);
    FontFromValues(reader, "Header", s.HeaderFont);
    reader.Bool("PrintTitle", s.PrintTitle);
    reader.Bool("PrintDateTime", s.PrintDateTime);
    reader.Bool("PrintPageNumbers", s.PrintPageNumbers);
    reader.Bool("RepeatFixedColumns", s.RepeatFixedColumns);
    reader.Int("MarginLeft", 0, kMaxPrintMargin, s.MarginLeft);
    reader.Int("MarginTop", 0, kMaxPrintMargin, s.MarginTop);
    reader.Int("MarginRight", 0, kMaxPrintMargin, s.MarginRight);
    reader.Int("MarginBottom", 0, kMaxPrintMargin, s.MarginBottom);
    reader.Int("TitleSpacing", 0, kMaxPrintSpacing, s.TitleSpacing);
    reader.Int("CellSpacing", 0, kMaxPrintSpacing, s.CellSpacing);
    int orientation = static_cast<int>(s.Orientation);
    reader.Int("Orientation", 0, 1, orientation);
    s.Orientation = static_cast<TPrintOrientation>(orientation);
    return s;
}

// Builds names such as "Tahoma, 10 pt, italic" from the four font fields.
std::string DescribePrintFont(const TPrintFontSpec& Font) {
    std::string text = Font.Name + ", " + std::to_string(Font.Size) + " pt";
    if (Font.Bold) text += ", bold";
    if (Font.Italic) text += ", italic";
    return text;
}

// A4 at 300 DPI gives 2480 by 3508 device units in portrait; Landscape swaps the two.
TPrintPageGeometry PaperGeometry(int WidthMm, int HeightMm, int Dpi,
                                 TPrintOrientation Orientation) {
    TPrintPageGeometry page;
    page.Width = MmToDevice(WidthMm, Dpi);
    page.Height = MmToDevice(HeightMm, Dpi);
    if (Orientation == TPrintOrientation::Landscape) std::swap(page.Width, page.Height);
    page.DpiX = page.DpiY = Dpi;
    return page;
}

std::string GridPrintDateTimeText(TDateTime When) {
    return FormatDateTime("dd/MM/yyyy", When) + " " + TimeToStr(When);
}

// Text that fits whole is returned unchanged, spaces included, and so is empty text when Width is
// not negative.
std::vector<std::string> WrapPrintText(TPrintMeasure& Measure, TPrintFont Font,
                                       const std::string& Text, int Width) {
    std::vector<std::string> lines;
    if (Measure.TextWidth(Font, Text) <= Width) return {Text};
    std::size_t at = 0;
    const std::size_t size = Text.size();
    while (at < size) {
        // The longest prefix of the rest that fits, at least one character.
        std::size_t low = 1, high = size - at;
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (Measure.TextWidth(Font, Text.substr(at, mid)) <= Width)
                low = mid;
            else
                high = mid - 1;
        }
        std::size_t take = low;
        if (at + take < size) {
            // Break after the last space inside the piece, when there is one.
            const std::size_t space = Text.rfind(' ', at + take);
            if (space != std::string::npos && space > at && space <= at + take) take = space - at;
        }
        std::string line = Text.substr(at, take);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        at += take;
        while (at < size && Text[at] == ' ') ++at;
    }
    // Reached with no lines only when empty text did not fit a negative Width; the promise of one
    // line still holds.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

TGridPrintLayout LayoutGridPrint(const TGridPrintData& Data, const TGridPrintSettings& Settings,
                                 const TPrintPageGeometry& Page, TPrintMeasure& Measure,
                                 TDateTime PrintedAt) {
    // A fresh Layouter per call, since Run fills its fields from scratch.
    return Layouter(Data, Settings, Page, Measure).Run(PrintedAt);
}
