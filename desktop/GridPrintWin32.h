#pragma once
// Printing the event list through GDI: the three commands of the main window, the registry
// form of the print settings, and the drawing of laid-out pages into any device context.

#include <windows.h>

#include <memory>
#include <string>

#include "desktop/GridPrint.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

// ActionPrint: the print dialog for the default printer (all pages), then every page to the
// chosen printer as one document named "Vesperon". No printer or a failed print: a message box.
void GridPrint(HWND owner, const TGridPrintData& data);
// ActionPrintPreview: the modal preview dialog of the pages, from which they can be printed.
void GridPrintPreview(HWND owner, const TGridPrintData& data);
// ActionPrintSettings: the modal print settings dialog; OK saves the settings to the registry.
void GridPrintSettings(HWND owner, const TGridPrintData& data);

// The settings stored under HKEY_CURRENT_USER\key; what is missing or unreadable keeps its
// default.
TGridPrintSettings LoadGridPrintSettings(const std::string& key = kGridPrintSettingsKey);
// Writes every setting as a string value under HKEY_CURRENT_USER\key, creating the key; false
// (traced) when a value can't be written.
bool SaveGridPrintSettings(const TGridPrintSettings& settings,
                           const std::string& key = kGridPrintSettingsKey);

// The fonts of the settings made for a device of the given vertical resolution.
class TGdiPrintFonts {
  public:
    TGdiPrintFonts(const TGridPrintSettings& settings, int dpiY);
    ~TGdiPrintFonts();
    TGdiPrintFonts(const TGdiPrintFonts&) = delete;
    TGdiPrintFonts& operator=(const TGdiPrintFonts&) = delete;
    HFONT Get(TPrintFont font) const { return m_fonts[static_cast<int>(font)]; }
    HFONT StruckCell() const { return m_struckCell; }

  private:
    HFONT m_fonts[4] = {};
    HFONT m_struckCell = nullptr;
};

// Measures text with those fonts on a device context (a printer's, or the screen's).
class TGdiPrintMeasure : public TPrintMeasure {
  public:
    TGdiPrintMeasure(HDC dc, const TGridPrintSettings& settings, int dpiY);
    ~TGdiPrintMeasure() override;
    int TextWidth(TPrintFont font, const std::string& text) override;
    int LineHeight(TPrintFont font) override;

  private:
    void Select(TPrintFont font);
    HDC m_dc;
    TGdiPrintFonts m_fonts;
    HGDIOBJ m_original = nullptr;
    int m_heights[4] = {-1, -1, -1, -1};
};

// The sheet of a printer device context: physical size and resolution.
TPrintPageGeometry PrinterPageGeometry(HDC printer);
// Lays the data out for the device of measureDc, with the time of printing now.
TGridPrintLayout LayoutGridPrintOn(HDC measureDc, const TPrintPageGeometry& page,
                                   const TGridPrintData& data, const TGridPrintSettings& settings);
// Draws page number index (from 0) of the layout into dc, whose logical units are the layout's
// device units with the sheet's top-left corner at the logical origin.
void DrawGridPrintPage(HDC dc, const TGridPrintLayout& layout, int index,
                       const TGridPrintSettings& settings);
// Lays out and prints every page on the printer as one document named "Vesperon"; false with
// a sentence for the user in error when the printer refuses it.
bool PrintGridPages(HDC printer, const TGridPrintData& data, const TGridPrintSettings& settings,
                    std::string& error);

// A printer as the common dialogs hand it over (its DEVMODE and DEVNAMES); empty when there is
// no printer.
class TPrinterChoice;

// Paints page index of the layout scaled to fit area (on a grey ground, with a shadow).
void PaintPagePreview(HDC dc, const RECT& area, const TGridPrintLayout& layout, int index,
                      const TGridPrintSettings& settings);

// The preview dialog: caption "Preview", opened maximised, one page drawn to scale, buttons
// Previous, Next, Printer Setup..., Print (which leaves the dialog open) and Close.
class TGridPrintPreviewForm : public forms::TDialog {
  public:
    explicit TGridPrintPreviewForm(const TGridPrintData& data);
    ~TGridPrintPreviewForm() override;
    int PageIndex() const { return m_page; }
    int PageCount() const { return static_cast<int>(m_layout.Pages.size()); }
    const TGridPrintLayout& Layout() const { return m_layout; }

    forms::TButton ButtonPrevious, ButtonNext, ButtonPrinterSetup, ButtonPrint;
    forms::TControl LabelPage, PanelPage;

  private:
    void FormInit();
    void FormResize();
    void Relayout();
    void ShowPage(int index);
    void ButtonPreviousClick() { ShowPage(m_page - 1); }
    void ButtonNextClick() { ShowPage(m_page + 1); }
    void ButtonPrinterSetupClick();
    void ButtonPrintClick();

    const TGridPrintData& m_data;
    TGridPrintSettings m_settings;
    std::unique_ptr<TPrinterChoice> m_printer;
    TGridPrintLayout m_layout;
    int m_page = 0;
};

// The print settings dialog ("Print Settings"): borders, orientation, what is printed, fonts,
// margins and spacing, with a live preview of the first page; OK keeps the settings under
// HKEY_CURRENT_USER\key.
class TGridPrintSettingsForm : public forms::TDialog {
  public:
    explicit TGridPrintSettingsForm(const TGridPrintData& data,
                                    std::string key = kGridPrintSettingsKey);
    ~TGridPrintSettingsForm() override;
    // The settings as the controls show them.
    const TGridPrintSettings& Settings() const { return m_settings; }
    const TGridPrintLayout& Layout() const { return m_layout; }

    forms::TCheckBox RadioBordersNone, RadioBordersGrid, RadioBordersFrame;
    forms::TCheckBox RadioPortrait, RadioLandscape;
    forms::TCheckBox CheckTitle, CheckDateTime, CheckPageNumbers, CheckRepeatFixed;
    forms::TControl LabelCellFont, LabelHeaderFont, PanelSettingsPreview;
    forms::TButton ButtonCellFont, ButtonHeaderFont, ButtonOK;
    forms::TSpinEdit EditMarginLeft, EditMarginTop, EditMarginRight, EditMarginBottom;
    forms::TSpinEdit EditTitleSpacing, EditCellSpacing;

  private:
    void FormInit();
    void ShowSettings();
    void ControlsChanged();
    void ChooseFontFor(TPrintFontSpec& font);
    void ButtonOKClick();

    const TGridPrintData& m_data;
    std::string m_key;
    TGridPrintSettings m_settings;
    std::unique_ptr<TPrinterChoice> m_printer;
    TGridPrintLayout m_layout;
    bool m_loading = false;
};

// The texts of the message boxes.
constexpr const char* kNoPrinterText =
    "No printer is installed. Install a printer in Windows, then print the events again.";
constexpr const char* kPrintFailedText = "The events could not be printed: ";
constexpr const char* kSettingsNotSavedText = "The print settings could not be saved.";
