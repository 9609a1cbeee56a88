// The about box on real windows: its labels from this program's version resource and file time,
// its links through the shell, its hints, OK and Esc, and a program file without a version
// resource. Shell calls are recorded by a fake OS, never made.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Version.h"
#include "desktop/AboutForm.h"
#include "desktop/AboutFormRes.h"
#include "desktop/AboutFormWin32.h"
#include "platform/forms/Application.h"
#include "tests/support/FakeOs.h"

namespace {

class AboutBox : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.programFilePath = os::System().ProgramFilePath();
        ResetFormatSettings();
        forms::Application().SetTitle("Vesperon");
        forms::SetExceptionHandler([this](const std::exception& e) { errors.push_back(e.what()); });
    }
    void TearDown() override {
        forms::SetExceptionHandler(nullptr);
        ResetFormatSettings();
    }
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
    std::vector<std::string> errors;
};

std::string HintOf(HWND hints, HWND dialog, HWND control) {
    char text[256] = "";
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    ::SendMessageA(hints, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// True when the control's text fits its width in one line of its font (a static wraps and cuts
// off what does not).
bool FitsOneLine(const forms::TControl& control) {
    RECT box{}, need{};
    ::GetClientRect(control.Handle(), &box);
    HDC dc = ::GetDC(control.Handle());
    HGDIOBJ old = ::SelectObject(
        dc, reinterpret_cast<HFONT>(::SendMessageA(control.Handle(), WM_GETFONT, 0, 0)));
    const std::string text = control.Text();
    ::DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control.Handle(), dc);
    return need.right <= box.right;
}

bool HasStyle(const forms::TControl& control, LONG style) {
    return (::GetWindowLongA(control.Handle(), GWL_STYLE) & style) == style;
}

// The dialog on screen while ShowModal runs, and the key the timer sends it.
TFrmAbout* g_shown = nullptr;
WPARAM g_key = 0;
int g_ticks = 0;
// Presses the key once the box is up and has the focus (or after 5 s without it); until then the
// timer comes again, so a tick that comes while the box is still being made (a busy machine) is
// not lost.
void CALLBACK PressKey(HWND, UINT, UINT_PTR id, DWORD) {
    if (!g_shown || !g_shown->Handle() || !::IsWindowVisible(g_shown->Handle())) return;
    if (!::IsChild(g_shown->Handle(), ::GetFocus()) && ++g_ticks < 50) return;
    ::KillTimer(nullptr, id);
    if (g_key)
        ::PostMessageA(g_shown->Handle(), WM_KEYDOWN, g_key, 0);
    else
        g_shown->BitBtnOk.Click();
}

}  // namespace

TEST_F(AboutBox, ShowsTheProgramsVersionBuildTimeCopyrightAndAddresses) {
    TFrmAbout about;
    ASSERT_TRUE(about.CreateModeless(nullptr));
    EXPECT_EQ(about.Caption(), "About Vesperon");
    EXPECT_EQ(about.LabelTitle.Text(), "Vesperon(TM)");
    const std::string path = os::System().ProgramFilePath();
    const std::string expected = "Version " + std::to_string(VESPERON_VERSION_MAJOR) + "." +
                                 std::to_string(VESPERON_VERSION_MINOR) + " (Build " +
                                 BuildTextOf(VESPERON_VERSION_BUILD) + ") " +
                                 GetBuildDateText(path);
    EXPECT_EQ(about.LabelVerInfo.Text(), expected);
    EXPECT_TRUE(
        std::regex_match(about.LabelVerInfo.Text(),
                         std::regex(R"(Version \d+\.\d+ \(Build \d+\.\d+\) Build At \S.+)")))
        << about.LabelVerInfo.Text();
    for (const forms::TControl* label :
         {&about.LabelTitle, &about.LabelVerInfo, &about.LabelCopyRight, &about.LabelTechSupport,
          &about.labelURL, &about.Panel1})
        EXPECT_TRUE(FitsOneLine(*label)) << label->Text();
    EXPECT_EQ(about.LabelCopyRight.Text(), VESPERON_LEGAL_COPYRIGHT);
    EXPECT_EQ(about.labelURL.Text(), "https://www.travenic.com/vesperon/");
    EXPECT_EQ(about.LabelTechSupport.Text(), "MailTo: support@travenic.com");
    EXPECT_EQ(about.lblSlogan.Text(), "Vesperon, my work partner.");
    EXPECT_EQ(about.Panel1.Text(), "Vesperon, my work partner.");
    EXPECT_FALSE(about.LabelLegalNotice.Text().empty());
    EXPECT_TRUE(HasStyle(about.ImageProduct, WS_VISIBLE));
    EXPECT_NE(::SendMessageA(about.ImageProduct.Handle(), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_TRUE(errors.empty());

    // Client area 424 x 330 at 96 DPI, whatever the dialog font.
    RECT client{};
    ::GetClientRect(about.Handle(), &client);
    EXPECT_EQ(client.right, forms::ScaleToDpi(424));
    EXPECT_EQ(client.bottom, forms::ScaleToDpi(330));

    EXPECT_EQ(HintOf(about.Hints(), about.Handle(), about.labelURL.Handle()), "Visit web site");
    EXPECT_EQ(HintOf(about.Hints(), about.Handle(), about.LabelTechSupport.Handle()),
              "Write mail to tech suport");
}

TEST_F(AboutBox, TheLinksOpenThroughTheShell) {
    TFrmAbout about;
    ASSERT_TRUE(about.CreateModeless(nullptr));
    for (const forms::TControl* label : {&about.labelURL, &about.LabelTechSupport})
        ::SendMessageA(about.Handle(), WM_COMMAND, MAKEWPARAM(label->Id(), STN_CLICKED),
                       reinterpret_cast<LPARAM>(label->Handle()));
    ASSERT_EQ(fake.shellCalls.size(), 2u);
    EXPECT_EQ(fake.shellCalls[0].operation, "Open");
    EXPECT_EQ(fake.shellCalls[0].file, "https://www.travenic.com/vesperon/");
    EXPECT_EQ(fake.shellCalls[0].showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(fake.shellCalls[1].operation, "");  // no operation: the mail program opens
    EXPECT_EQ(fake.shellCalls[1].file, "MailTo: support@travenic.com");
    EXPECT_EQ(fake.shellCalls[1].showCmd, SW_SHOWNORMAL);
}

TEST_F(AboutBox, OkEnterAndEscCloseTheModalBox) {
    struct Case {
        const char* what;
        WPARAM key;  // 0: a click on OK
        INT_PTR result;
    } cases[] = {{"OK", 0, IDOK}, {"Enter", VK_RETURN, IDOK}, {"Esc", VK_ESCAPE, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmAbout about;
        g_shown = &about;
        g_key = c.key;
        g_ticks = 0;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &PressKey);
        // A box that does not close would hang here: the test's time limit catches it.
        EXPECT_EQ(about.ShowModal(nullptr), c.result);
        ::KillTimer(nullptr, timer);
        g_shown = nullptr;
        EXPECT_EQ(about.Handle(), nullptr);
    }
}

TEST_F(AboutBox, AProgramFileWithoutVersionResourceStopsTheFilling) {
    std::string plain = os::System().ProgramFilePath() + ".plain.txt";
    std::ofstream(plain) << "no version resource\n";
    fake.programFilePath = plain;
    TFrmAbout about;
    ASSERT_TRUE(about.CreateModeless(nullptr));
    EXPECT_EQ(errors, std::vector<std::string>{"No Version Info Available."});
    EXPECT_EQ(about.Caption(), "About Vesperon");
    EXPECT_EQ(about.Panel1.Text(), "Vesperon, my work partner.");
    EXPECT_TRUE(HasStyle(about.ImageProduct, WS_VISIBLE));
    for (const forms::TControl* label : {&about.LabelVerInfo, &about.LabelCopyRight,
                                         &about.LabelTitle, &about.labelURL, &about.lblSlogan})
        EXPECT_EQ(label->Text(), "") << label->Id();
    about.Destroy();
    std::remove(plain.c_str());
}
