#pragma once
// Printing the event list: the data the main window hands over, the user's print settings and
// their registry form, and the page layout. The layout is a list of texts, rules and shaded
// boxes per page in the printer's device units, so that printing, the preview and the tests
// share one drawing path (GridPrintWin32.cpp draws it through GDI).

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

// What the grid holds: the title printed at the top, the column captions and screen widths, the
// rows of cell texts (without the header row) and how many leading columns are fixed.
struct TGridPrintData {
    std::string Title;
    std::vector<std::string> ColumnCaptions;
    std::vector<int> ColumnWidths;  // pixels at 96 DPI
    std::vector<std::vector<std::string>> Rows;
    int FixedCols = 1;
    std::set<std::pair<int, int>> StruckOut;  // (row, column) of cells printed struck through
};

// --- Settings ------------------------------------------------------------------------------------

enum class TPrintBorders { None = 0, GridLines = 1, OuterFrame = 2 };
enum class TPrintOrientation { Portrait = 0, Landscape = 1 };

struct TPrintFontSpec {
    std::string Name = "Tahoma";
    int Size = 8;  // points
    bool Bold = false;
    bool Italic = false;
    bool operator==(const TPrintFontSpec& o) const {
        return Name == o.Name && Size == o.Size && Bold == o.Bold && Italic == o.Italic;
    }
};

// What the print settings dialog edits; the defaults are the grid's own print settings.
struct TGridPrintSettings {
    TPrintBorders Borders = TPrintBorders::GridLines;
    TPrintFontSpec CellFont;
    TPrintFontSpec HeaderFont{"Tahoma", 8, true, false};
    bool PrintTitle = true;
    bool PrintDateTime = true;
    bool PrintPageNumbers = true;
    bool RepeatFixedColumns = true;
    int MarginLeft = 15, MarginTop = 15, MarginRight = 15, MarginBottom = 15;  // millimetres
    int TitleSpacing = 11;  // between the title and the grid, pixels at 96 DPI
    int CellSpacing = 3;    // inside a cell around its text, pixels at 96 DPI
    TPrintOrientation Orientation = TPrintOrientation::Portrait;
    bool operator==(const TGridPrintSettings& o) const;
};

// "Tahoma, 8 pt, bold": how the settings dialog names a font.
std::string DescribePrintFont(const TPrintFontSpec& Font);

// Limits the dialog and the registry reader hold values to.
constexpr int kMaxPrintMargin = 60;   // millimetres
constexpr int kMaxPrintSpacing = 60;  // pixels at 96 DPI
constexpr int kMinPrintFontSize = 4, kMaxPrintFontSize = 36;

// Where the settings are kept, under HKEY_CURRENT_USER.
constexpr const char* kGridPrintSettingsKey =
    "Software\\Travenic\\Vesperon\\2.0\\Vesperon\\PrintSettings";

// The settings as registry values, one name and text per field.
std::vector<std::pair<std::string, std::string>> GridPrintSettingsToValues(
    const TGridPrintSettings& Settings);
// Settings from stored values: a missing, malformed or out-of-range value keeps its default.
TGridPrintSettings GridPrintSettingsFromValues(const std::map<std::string, std::string>& Values);

// --- Layout --------------------------------------------------------------------------------------

// The sheet in device units: its size as the printer reports it (already turned for landscape)
// and the device's resolution.
struct TPrintPageGeometry {
    int Width = 0, Height = 0;
    int DpiX = 0, DpiY = 0;
};
// A sheet of WidthMm by HeightMm (portrait) at Dpi, turned for the orientation.
TPrintPageGeometry PaperGeometry(int WidthMm, int HeightMm, int Dpi, TPrintOrientation Orientation);

enum class TPrintFont { Title, Header, Cell, Footer };

// Text measuring in device units, with the fonts of the settings made for the device.
class TPrintMeasure {
  public:
    virtual ~TPrintMeasure() = default;
    virtual int TextWidth(TPrintFont Font, const std::string& Text) = 0;
    virtual int LineHeight(TPrintFont Font) = 0;
};

struct TPrintRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// One line of text whose top-left corner is at X, Y; drawn clipped to Clip.
struct TPrintText {
    TPrintFont Font;
    int X, Y;
    TPrintRect Clip;
    std::string Text;
    bool StrikeOut;
};
struct TPrintLine {
    int X1, Y1, X2, Y2;
};

// What one page shows. Row -1 is the header row; the other numbers index TGridPrintData::Rows.
struct TPrintPage {
    std::vector<int> Rows;     // the grid rows on this page, header first
    std::vector<int> Columns;  // the grid columns on this page, in print order
    std::vector<TPrintRect> Shades;
    std::vector<TPrintLine> Lines;
    std::vector<TPrintText> Texts;
};

struct TGridPrintLayout {
    TPrintPageGeometry Page;
    std::vector<TPrintPage> Pages;  // never empty
};

// "dd/mm/yyyy" and the time of day, as the footer prints the time of printing.
std::string GridPrintDateTimeText(TDateTime When);

// Splits Text into lines no wider than Width at spaces, breaking words that alone are wider;
// always at least one line (an empty text gives one empty line).
std::vector<std::string> WrapPrintText(TPrintMeasure& Measure, TPrintFont Font,
                                       const std::string& Text, int Width);

// Lays the grid out on pages of the geometry: the title (wrapped, centred) at the top of every
// page, the header row heading every page, the rows in order, each on exactly one page (a row
// too tall for a page is cut to what a page holds), the columns split into bands across pages
// when they do not fit one page's width, with the fixed columns repeated on every band, a
// column wider than a page narrowed to it, cell texts wrapped to their column; at the bottom the
// date and time in the centre and "Page n/m" on the right. Rows go down the pages, each row
// range across its bands before the next. Margins too large for the sheet are reduced.
TGridPrintLayout LayoutGridPrint(const TGridPrintData& Data, const TGridPrintSettings& Settings,
                                 const TPrintPageGeometry& Page, TPrintMeasure& Measure,
                                 TDateTime PrintedAt);
