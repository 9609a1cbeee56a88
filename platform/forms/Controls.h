#pragma once
// Controls as thin typed wrappers over an HWND: a form holds them as members named as its
// definition names them and attaches them once (to a dialog item, or to a window it created).
// A wrapper owns nothing: the window owns its controls.

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace forms {

class TControl {
  public:
    // Attaches to the dialog item Id of Dialog.
    void Attach(HWND Dialog, int Id) { m_hwnd = ::GetDlgItem(Dialog, Id); }
    void Attach(HWND Control) { m_hwnd = Control; }
    HWND Handle() const { return m_hwnd; }
    int Id() const { return m_hwnd ? ::GetDlgCtrlID(m_hwnd) : 0; }

    std::string Text() const;
    void SetText(const std::string& Text);
    bool Enabled() const { return m_hwnd && ::IsWindowEnabled(m_hwnd); }
    void SetEnabled(bool Enabled);
    bool Visible() const { return m_hwnd && ::IsWindowVisible(m_hwnd); }
    void SetVisible(bool Visible);
    void SetFocus();
    // Sets the font (not owned) and redraws.
    void SetFont(HFONT Font);

  protected:
    HWND m_hwnd = nullptr;
};

class TButton : public TControl {
  public:
    void Click();  // as a user's click: BM_CLICK
};

class TCheckBox : public TControl {
  public:
    bool Checked() const;
    void SetChecked(bool Checked);
};
using TRadioButton = TCheckBox;

class TEdit : public TControl {
  public:
    void SetMaxLength(int Length);
    void SelectAll();
};

// A multi-line edit.
class TMemo : public TEdit {
  public:
    void Clear() { SetText(""); }
    // Appends one line (CR LF between lines) and scrolls to it; the oldest lines go when the
    // text would pass the control's limit (EM_GETLIMITTEXT).
    void AddLine(const std::string& Line);
    std::vector<std::string> Lines() const;
};

class TComboBox : public TControl {
  public:
    void Clear();
    void AddItem(const std::string& Item);
    int Count() const;
    // -1 when nothing is selected; an index with no item selects nothing.
    int ItemIndex() const;
    void SetItemIndex(int Index);
};

class TListBox : public TControl {
  public:
    void Clear();
    void AddItem(const std::string& Item);
    void InsertItem(int Index, const std::string& Item);
    void DeleteItem(int Index);
    std::string Item(int Index) const;
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int Index);
};

// An edit with an up-down buddy that keeps an integer within a range; a typed value out of range
// is clamped by Clamp (call it when the edit loses the focus).
class TSpinEdit : public TControl {
  public:
    // Edit is the edit's id, UpDown the up-down control's (UDS_SETBUDDYINT, auto-buddied).
    void Attach(HWND Dialog, int Edit, int UpDown);
    void SetRange(int Min, int Max);
    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    // The typed number clamped to the range; the minimum when the text is not a number.
    int Value() const;
    void SetValue(int Value);  // clamped to the range
    void Clamp();              // writes Value() back
    HWND UpDown() const { return m_upDown; }

  private:
    HWND m_upDown = nullptr;
    int m_min = 0, m_max = 100;
};

class TDateTimePicker : public TControl {
  public:
    TDateTime DateTime() const;
    void SetDateTime(TDateTime Value);
    void SetFormat(const std::string& Format);
};

class TStatusBar : public TControl {
  public:
    // Creates a status bar with one simple panel at the bottom of Parent.
    bool Create(HWND Parent, int Id);
    void SetSimpleText(const std::string& Text);
    std::string SimpleText() const;
    void AutoSize() { ::SendMessageA(m_hwnd, WM_SIZE, 0, 0); }
};

// A flat tool bar with images and captions to the right of them; rows break after the buttons
// added with WrapAfter.
class TToolBar : public TControl {
  public:
    // Creates the tool bar at the top of Parent; Images is its image list (not owned).
    bool Create(HWND Parent, int Id, HIMAGELIST Images, int ButtonWidth, int ButtonHeight);
    // Adds a button for command Id (0: a separator); TBSTATE_WRAP starts a new row.
    void AddButton(int Id, int Image, const std::string& Caption, bool WrapAfter = false);
    int Height() const;
    bool ButtonEnabled(int Id) const;
    // Screen rectangle of the button of command Id.
    RECT ButtonRect(int Id) const;
};

// A report-view list (the event grid).
class TListView : public TControl {
  public:
    void SetExtendedStyle(DWORD Mask, DWORD Style);
    void AddColumn(const std::string& Caption, int Width);
    int ColumnCount() const;
    int ColumnWidth(int Column) const;
    void SetColumnWidth(int Column, int Width);
    std::string ColumnCaption(int Column) const;
    void Clear();
    int Count() const;
    // Appends a row; returns its index.
    int AddRow(const std::vector<std::string>& Cells, LPARAM Data = 0);
    std::string Cell(int Row, int Column) const;
    void SetCell(int Row, int Column, const std::string& Text);
    LPARAM Data(int Row) const;
    // The first selected row, -1 when none.
    int Selected() const;
    std::vector<int> SelectedRows() const;
    void Select(int Row, bool Only = true);
    // The sort arrow of a header column: 0 none, 1 up, -1 down.
    void SetSortArrow(int Column, int Direction);
};

}  // namespace forms
