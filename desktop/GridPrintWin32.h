#pragma once
// Printing the event list through GDI: the three commands of the main window, the registry
// form of the print settings, and the drawing of laid-out pages into any device context.

#include <windows.h>

#include <string>

#include "desktop/GridPrint.h"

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

  private:
    HFONT m_fonts[4] = {};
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

// The texts of the message boxes.
constexpr const char* kNoPrinterText =
    "No printer is installed. Install a printer in Windows, then print the events again.";
constexpr const char* kPrintFailedText = "The events could not be printed: ";
