#pragma once
// The about box: product name, version, build number and build time, the copyright of the
// version resource, the home page and the support address, over a banner with the slogan. Shown
// modally from the main window's About command; OK and Esc close it.

#include <memory>
#include <string>

#include "desktop/AboutForm.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TFrmAbout : public forms::TDialog, private TAboutView {
  public:
    TFrmAbout();
    ~TFrmAbout() override;

    // Read by tests.
    forms::TControl lblSlogan;
    forms::TControl LabelTitle;
    forms::TControl LabelVerInfo;
    forms::TControl LabelCopyRight;
    forms::TControl LabelTechSupport;
    forms::TControl labelURL;
    forms::TControl Panel1;
    forms::TControl ImageBanner;
    forms::TControl ImageProduct;
    forms::TControl LabelLegalNotice;
    forms::TButton BitBtnOk;
    HWND Hints() const { return m_hints; }

  private:
    void FormCreate();
    void FormDestroy();
    void labelURLClick();
    void LabelTechSupportClick();
    void BitBtnOkClick();
    void FormKeyPress(char Key);
    void ShowProductInfo();
    void Close(INT_PTR Result);

    // What ShowProductInfo sets.
    void SetText(TAboutText which, const std::string& text) override;
    void ShowProductPicture() override;
    void ProcessMessages() override;

    void CreateFonts();
    void AddHint(forms::TControl& Control, const char* Text);
    void FitToWidth(forms::TControl& Label);
    void DrawBanner(const DRAWITEMSTRUCT& Item);
    LRESULT ColorStatic(HDC Dc, HWND Control);
    bool IsLink(HWND Control) const;

    HFONT m_sloganFont = nullptr, m_titleFont = nullptr, m_textFont = nullptr;
    HFONT m_linkFont = nullptr, m_smallFont = nullptr;
    HBITMAP m_banner = nullptr, m_product = nullptr;
    HWND m_hints = nullptr;
};

// The form variable: set while the about box is open (ActionAboutExecute of the main window).
extern std::unique_ptr<TFrmAbout> FrmAbout;
