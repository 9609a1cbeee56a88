/*
 * Thin wrappers that hold a control's HWND and turn typed calls into that control's Win32
 * messages. TControl covers text, enabling, visibility, focus and font; the other classes cover
 * buttons, check boxes, edits, memos, combo and list boxes, a spin edit, a date picker, a status
 * bar, a tool bar and a list view. Text goes through the ANSI ("A") calls, so strings are bytes in
 * the system code page. TControl's methods check the handle before use, but most of the
 * specialised ones send to m_hwnd directly. TStatusBar and TToolBar create their own windows,
 * while TSpinEdit attaches to controls that already exist in a dialog.
 */
#include "platform/forms/Controls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/forms/Window.h"

namespace forms {

namespace {
// Allocates length+1 for the terminator that GetWindowTextA writes, then shrinks to the count it
// reports as copied. A null handle gives "".
std::string WindowText(HWND hwnd) {
    if (!hwnd) return {};
    int length = ::GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(hwnd, &text[0], length + 1)));
    return text;
}
}  // namespace

// --- TControl -----------------------------------------------------------------------------------

std::string TControl::Text() const {
    return WindowText(m_hwnd);
}

void TControl::SetText(const std::string& Text) {
    if (m_hwnd) ::SetWindowTextA(m_hwnd, Text.c_str());
}

// The current state is read first, so EnableWindow is called only on a real change.
// IsWindowEnabled returns a BOOL, hence the comparison with FALSE.
void TControl::SetEnabled(bool Enabled) {
    if (m_hwnd && (::IsWindowEnabled(m_hwnd) != FALSE) != Enabled)
        ::EnableWindow(m_hwnd, Enabled ? TRUE : FALSE);
}

void TControl::SetVisible(bool Visible) {
    if (m_hwnd) ::ShowWindow(m_hwnd, Visible ? SW_SHOW : SW_HIDE);
}

void TControl::SetFocus() {
    if (m_hwnd) ::SetFocus(m_hwnd);
}

void TControl::SetFont(HFONT Font) {
    // lParam TRUE asks the control to redraw with the new font; the control does not take
    // ownership of the font handle.
    if (m_hwnd) ::SendMessageA(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
}

void TButton::Click() {
    if (m_hwnd) ::SendMessageA(m_hwnd, BM_CLICK, 0, 0);
}

bool TCheckBox::Checked() const {
    // An indeterminate (BST_INDETERMINATE) box reads as false.
    return ::SendMessageA(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool Checked) {
    ::SendMessageA(m_hwnd, BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TEdit::SetMaxLength(int Length) {
    ::SendMessageA(m_hwnd, EM_LIMITTEXT, static_cast<WPARAM>(Length), 0);
}

// A selection from 0 to -1 covers the whole text.
void TEdit::SelectAll() {
    ::SendMessageA(m_hwnd, EM_SETSEL, 0, -1);
}

// Example: limit 100, current length 95, Line "abcdef". The text to add is "\r\nabcdef" (8 bytes),
// and 95+8 = 103 exceeds the limit by 3. So the first line break found at index 2 or later ends
// the prefix that is deleted.
void TMemo::AddLine(const std::string& Line) {
    // The control takes no text past its limit: the oldest lines make room for the new one.
    const std::size_t limit =
        static_cast<std::size_t>(::SendMessageA(m_hwnd, EM_GETLIMITTEXT, 0, 0));
    std::size_t length = static_cast<std::size_t>(::GetWindowTextLengthA(m_hwnd));
    std::string text = length > 0 ? "\r\n" + Line : Line;
    if (length + text.size() > limit) {
        const std::string all = Text();
        const std::size_t excess = length + text.size() - limit;
        // Searching from excess-1 means the deleted prefix (through lineEnd) is at least excess
        // characters long, which frees enough room for the new text.
        const std::size_t lineEnd = all.find('\n', excess > 0 ? excess - 1 : 0);
        // When there is no line break to cut at, or it is the last character, the control is
        // emptied. Only the first limit bytes of Line are kept, without the leading "\r\n", since
        // the control is now empty.
        if (lineEnd == std::string::npos || lineEnd + 1 >= all.size()) {
            text = Line.substr(0, limit);
            SetText("");
        } else {
            ::SendMessageA(m_hwnd, EM_SETSEL, 0, static_cast<LPARAM>(lineEnd + 1));
            ::SendMessageA(m_hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        }
        // The length is read again after the deletion. The new text is then added by selecting the
        // empty range at the end and replacing it, which appends without resetting the whole text,
        // and EM_SCROLLCARET scrolls it into view.
        length = static_cast<std::size_t>(::GetWindowTextLengthA(m_hwnd));
    }
    ::SendMessageA(m_hwnd, EM_SETSEL, length, length);
    ::SendMessageA(m_hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageA(m_hwnd, EM_SCROLLCARET, 0, 0);
}

// Splits on "\r\n" only. Empty text gives no lines, "a\r\nb" gives {"a","b"}, and a trailing break
// adds an empty last line: "a\r\n" gives {"a",""}.
std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    std::string text = Text();
    size_t start = 0;
    // Letting start equal size is what captures that empty last line.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// --- Lists --------------------------------------------------------------------------------------

void TComboBox::Clear() {
    ::SendMessageA(m_hwnd, CB_RESETCONTENT, 0, 0);
}

void TComboBox::AddItem(const std::string& Item) {
    ::SendMessageA(m_hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
}

int TComboBox::Count() const {
    return static_cast<int>(::SendMessageA(m_hwnd, CB_GETCOUNT, 0, 0));
}

int TComboBox::ItemIndex() const {
    return static_cast<int>(::SendMessageA(m_hwnd, CB_GETCURSEL, 0, 0));
}

// Out-of-range indexes are sent as -1, which clears the selection instead of passing a bad index
// through.
void TComboBox::SetItemIndex(int Index) {
    ::SendMessageA(m_hwnd, CB_SETCURSEL, Index >= 0 && Index < Count() ? Index : -1, 0);
}

void TListBox::Clear() {
    ::SendMessageA(m_hwnd, LB_RESETCONTENT, 0, 0);
}

void TListBox::AddItem(const std::string& Item) {
    ::SendMessageA(m_hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
}

void TListBox::InsertItem(int Index, const std::string& Item) {
    ::SendMessageA(m_hwnd, LB_INSERTSTRING, static_cast<WPARAM>(Index),
                   reinterpret_cast<LPARAM>(Item.c_str()));
}

void TListBox::DeleteItem(int Index) {
    ::SendMessageA(m_hwnd, LB_DELETESTRING, static_cast<WPARAM>(Index), 0);
}

// The length is asked for first so the buffer fits the text plus its terminator. An invalid index
// gives "".
std::string TListBox::Item(int Index) const {
    LRESULT length = ::SendMessageA(m_hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(Index), 0);
    if (length == LB_ERR) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(m_hwnd, LB_GETTEXT, static_cast<WPARAM>(Index),
                   reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

int TListBox::Count() const {
    return static_cast<int>(::SendMessageA(m_hwnd, LB_GETCOUNT, 0, 0));
}

int TListBox::ItemIndex() const {
    return static_cast<int>(::SendMessageA(m_hwnd, LB_GETCURSEL, 0, 0));
}

// Out-of-range indexes are sent as -1, which clears the selection, as in TComboBox.
void TListBox::SetItemIndex(int Index) {
    ::SendMessageA(m_hwnd, LB_SETCURSEL, Index >= 0 && Index < Count() ? Index : -1, 0);
}

// --- TSpinEdit ----------------------------------------------------------------------------------

void TSpinEdit::Attach(HWND Dialog, int Edit, int UpDown) {
    m_hwnd = ::GetDlgItem(Dialog, Edit);
    m_upDown = ::GetDlgItem(Dialog, UpDown);
    // An up-down made with UDS_AUTOBUDDY has its buddy already; setting it again would narrow
    // the edit a second time.
    if (m_upDown && reinterpret_cast<HWND>(::SendMessageA(m_upDown, UDM_GETBUDDY, 0, 0)) != m_hwnd)
        ::SendMessageA(m_upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_hwnd), 0);
}

void TSpinEdit::SetRange(int Min, int Max) {
    m_min = Min;
    m_max = Max;
    // UDM_SETRANGE32 takes the minimum in wParam and the maximum in lParam. The range is also kept
    // in m_min/m_max for Value and SetValue.
    if (m_upDown) ::SendMessageA(m_upDown, UDM_SETRANGE32, static_cast<WPARAM>(Min), Max);
}

// strtol reads leading decimal digits, so "12abc" reads 12. Empty or non-numeric text gives m_min.
// The result is clamped: with range 0..10, "25" gives 10 and "-3" gives 0.
int TSpinEdit::Value() const {
    std::string text = Text();
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str()) return m_min;
    return static_cast<int>(std::clamp<long>(value, m_min, m_max));
}

void TSpinEdit::SetValue(int Value) {
    // std::clamp requires m_min <= m_max, so SetRange must be given Min not above Max.
    SetText(std::to_string(std::clamp(Value, m_min, m_max)));
}

// The text is rewritten only when it differs from the clamped value. A valid entry keeps its exact
// text, while "abc" becomes m_min.
void TSpinEdit::Clamp() {
    std::string clamped = std::to_string(Value());
    if (Text() != clamped) SetText(clamped);
}

// --- TDateTimePicker ----------------------------------------------------------------------------

TDateTime TDateTimePicker::DateTime() const {
    // Any answer other than GDT_VALID, such as a picker showing no date, is returned as 0.
    // Milliseconds are dropped.
    SYSTEMTIME st{};
    if (::SendMessageA(m_hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
        return 0;
    // The date part and the time-of-day part are added to make one value.
    return EncodeDate(st.wYear, st.wMonth, st.wDay) +
           EncodeTime(st.wHour, st.wMinute, st.wSecond, 0);
}

// Split into date and time fields; the milliseconds from DecodeTime are not passed on.
void TDateTimePicker::SetDateTime(TDateTime Value) {
    int year, month, day, hour, minute, second, ms;
    DecodeDate(Value, year, month, day);
    DecodeTime(Value, hour, minute, second, ms);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    ::SendMessageA(m_hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

void TDateTimePicker::SetFormat(const std::string& Format) {
    ::SendMessageA(m_hwnd, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(Format.c_str()));
}

// --- TStatusBar ---------------------------------------------------------------------------------

bool TStatusBar::Create(HWND Parent, int Id) {
    // The zero size and position are not final, because a status bar places itself along its
    // parent's bottom edge. SB_SIMPLE then switches it to the single text part that SetSimpleText
    // and SimpleText reach through SB_SIMPLEID.
    m_hwnd = ::CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                               0, 0, 0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                               ::GetModuleHandleA(nullptr), nullptr);
    if (!m_hwnd) return false;
    ::SendMessageA(m_hwnd, SB_SIMPLE, TRUE, 0);
    return true;
}

void TStatusBar::SetSimpleText(const std::string& Text) {
    ::SendMessageA(m_hwnd, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(Text.c_str()));
}

// The length in the low word is checked first. Text that would not fit the 512-byte buffer with
// its terminator returns "" instead of being read.
std::string TStatusBar::SimpleText() const {
    char buffer[512] = {};
    LRESULT info = ::SendMessageA(m_hwnd, SB_GETTEXTLENGTHA, SB_SIMPLEID, 0);
    if (LOWORD(info) >= sizeof(buffer)) return {};
    ::SendMessageA(m_hwnd, SB_GETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// --- TToolBar -----------------------------------------------------------------------------------

bool TToolBar::Create(HWND Parent, int Id, HIMAGELIST Images, int ButtonWidth, int ButtonHeight) {
    // TB_BUTTONSTRUCTSIZE is sent before any button is added. The image list is not owned by the
    // tool bar, and the button size is in pixels as given.
    m_hwnd =
        ::CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                          WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_WRAPABLE |
                              CCS_TOP | CCS_NODIVIDER,
                          0, 0, 0, 0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                          ::GetModuleHandleA(nullptr), nullptr);
    if (!m_hwnd) return false;
    ::SendMessageA(m_hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ::SendMessageA(m_hwnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Images));
    ::SendMessageA(m_hwnd, TB_SETBUTTONSIZE, 0, MAKELONG(ButtonWidth, ButtonHeight));
    // Buttons are ButtonWidth wide, or wider where a caption needs it.
    ::SendMessageA(m_hwnd, TB_SETBUTTONWIDTH, 0, MAKELONG(ButtonWidth, ButtonWidth * 2));
    return true;
}

// Id 0 adds a separator, and for separators iBitmap holds the width, here 8 pixels. TB_AUTOSIZE
// after each addition keeps the bar's size in step with its rows.
void TToolBar::AddButton(int Id, int Image, const std::string& Caption, bool WrapAfter) {
    TBBUTTON button{};
    if (Id == 0) {
        button.fsStyle = BTNS_SEP;
        button.iBitmap = 8;
    } else {
        button.idCommand = Id;
        button.iBitmap = Image;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
        button.iString = reinterpret_cast<INT_PTR>(Caption.c_str());
    }
    // TBSTATE_WRAP starts a new row after this button.
    if (WrapAfter) button.fsState |= TBSTATE_WRAP;
    ::SendMessageA(m_hwnd, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    ::SendMessageA(m_hwnd, TB_AUTOSIZE, 0, 0);
}

// The window rectangle, so the height includes any border.
int TToolBar::Height() const {
    RECT rect{};
    ::GetWindowRect(m_hwnd, &rect);
    return rect.bottom - rect.top;
}

bool TToolBar::ButtonEnabled(int Id) const {
    return ::SendMessageA(m_hwnd, TB_ISBUTTONENABLED, static_cast<WPARAM>(Id), 0) != 0;
}

// TB_GETRECT gives tool-bar client coordinates, and mapping to nullptr turns the rectangle's two
// corner points into screen coordinates. An unknown id leaves the rectangle at zero, so the result
// is the tool bar's origin as an empty rectangle.
RECT TToolBar::ButtonRect(int Id) const {
    RECT rect{};
    ::SendMessageA(m_hwnd, TB_GETRECT, static_cast<WPARAM>(Id), reinterpret_cast<LPARAM>(&rect));
    ::MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// --- TListView ----------------------------------------------------------------------------------

void TListView::SetExtendedStyle(DWORD Mask, DWORD Style) {
    ::SendMessageA(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, Mask, Style);
}

// Width goes through ScaleToDpi before use. The column is appended at index ColumnCount(), and
// iSubItem uses the same index.
void TListView::AddColumn(const std::string& Caption, int Width) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = ScaleToDpi(Width);
    column.pszText = const_cast<char*>(Caption.c_str());
    int index = ColumnCount();
    column.iSubItem = index;
    ::SendMessageA(m_hwnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

// Columns are counted through the header control; the result is 0 when there is no header.
int TListView::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(::SendMessageA(m_hwnd, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int TListView::ColumnWidth(int Column) const {
    return static_cast<int>(::SendMessageA(m_hwnd, LVM_GETCOLUMNWIDTH, Column, 0));
}

void TListView::SetColumnWidth(int Column, int Width) {
    ::SendMessageA(m_hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Column), Width);
}

// Captions longer than 255 bytes come back cut off by the 256-byte buffer.
std::string TListView::ColumnCaption(int Column) const {
    char buffer[256] = {};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = sizeof(buffer);
    ::SendMessageA(m_hwnd, LVM_GETCOLUMNA, static_cast<WPARAM>(Column),
                   reinterpret_cast<LPARAM>(&column));
    return buffer;
}

void TListView::Clear() {
    ::SendMessageA(m_hwnd, LVM_DELETEALLITEMS, 0, 0);
}

int TListView::Count() const {
    return static_cast<int>(::SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

// Appends at the end. The first cell becomes the item text, the others become subitems, and Data
// is stored for Data(Row). If the insert fails (-1), no further cells are set and -1 is returned.
int TListView::AddRow(const std::vector<std::string>& Cells, LPARAM Data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = Count();
    item.pszText = const_cast<char*>(Cells.empty() ? "" : Cells[0].c_str());
    item.lParam = Data;
    int row = static_cast<int>(
        ::SendMessageA(m_hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (size_t column = 1; column < Cells.size() && row >= 0; ++column)
        SetCell(row, static_cast<int>(column), Cells[column]);
    return row;
}

// Cells longer than 1023 bytes come back cut off by the buffer.
std::string TListView::Cell(int Row, int Column) const {
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = Column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    ::SendMessageA(m_hwnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(Row),
                   reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void TListView::SetCell(int Row, int Column, const std::string& Text) {
    LVITEMA item{};
    item.iSubItem = Column;
    item.pszText = const_cast<char*>(Text.c_str());
    ::SendMessageA(m_hwnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(Row),
                   reinterpret_cast<LPARAM>(&item));
}

LPARAM TListView::Data(int Row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = Row;
    ::SendMessageA(m_hwnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

// Searching from -1 starts at the first row, so this is the lowest selected row, or -1 when none
// is selected.
int TListView::Selected() const {
    return static_cast<int>(
        ::SendMessageA(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Each search starts after the previous hit, so rows come back in ascending order, and the loop
// ends on -1.
std::vector<int> TListView::SelectedRows() const {
    std::vector<int> rows;
    int row = -1;
    while ((row = static_cast<int>(::SendMessageA(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                  LVNI_SELECTED))) >= 0)
        rows.push_back(row);
    return rows;
}

// Index -1 in LVM_SETITEMSTATE applies to every row, so Only first clears selection and focus from
// all rows. An out-of-range Row stops after that clearing. Otherwise the row is selected, focused
// and scrolled fully into view (FALSE means no partial view).
void TListView::Select(int Row, bool Only) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (Only) {
        item.state = 0;
        ::SendMessageA(m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(&item));
    }
    if (Row < 0 || Row >= Count()) return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(Row),
                   reinterpret_cast<LPARAM>(&item));
    ::SendMessageA(m_hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Row), FALSE);
}

// A positive Direction gives an up arrow and a negative one a down arrow on Column; 0 leaves no
// arrow anywhere. The arrows of all other columns are cleared, and their other format bits are
// kept.
void TListView::SetSortArrow(int Column, int Direction) {
    HWND header = reinterpret_cast<HWND>(::SendMessageA(m_hwnd, LVM_GETHEADER, 0, 0));
    if (!header) return;
    int count = ColumnCount();
    for (int i = 0; i < count; ++i) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == Column && Direction > 0) item.fmt |= HDF_SORTUP;
        if (i == Column && Direction < 0) item.fmt |= HDF_SORTDOWN;
        ::SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&item));
    }
}

}  // namespace forms
