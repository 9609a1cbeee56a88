/*
 * Tests the about box fill. A fake version reader and a fake file-time source feed
 * ShowProductInfo, and a recording view turns each label it sets, the picture it shows and each
 * message pump into one string, so the tests compare the exact order of steps. The build-number
 * text, the build date text and the conversion of packed DOS date-times are checked as well,
 * including the fields the conversion must reject.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/AboutForm.h"
#include "tests/native/FakeVersionResource.h"
#include "tests/support/FakeOs.h"

using test::FakeVersionResource;

namespace {

// 5 December 2026, 14:30:44, as a packed DOS date and time.
constexpr std::uint32_t kDosTime =
    (((2026u - 1980) << 9 | 12 << 5 | 5) << 16) | 14 << 11 | 30 << 5 | 44 / 2;

// Answers every last-write time query with kDosTime and records the path asked. timeReadable only
// decides whether the call reports success; the value is written either way.
class FileTimeOs : public test::FakeOs {
  public:
    bool timeReadable = true;
    std::vector<std::string> filesAsked;
    bool FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dos) override {
        filesAsked.push_back(path);
        dos = kDosTime;
        return timeReadable;
    }
};

// The names[] order must match the enumerator order of TAboutText, because the label name is
// picked by the enum's integer value.
class RecordingView : public TAboutView {
  public:
    std::vector<std::string> steps;
    void SetText(TAboutText which, const std::string& text) override {
        static const char* const names[] = {"Caption", "Panel", "VerInfo",     "CopyRight",
                                            "Title",   "URL",   "TechSupport", "Slogan"};
        steps.push_back(std::string(names[static_cast<int>(which)]) + "=" + text);
    }
    void ShowProductPicture() override { steps.push_back("picture"); }
    void ProcessMessages() override { steps.push_back("process"); }
};

class AboutFormTest : public ::testing::Test {
  protected:
    // Format settings are reset before and after each test, so a test that changes them cannot
    // alter the date and time text another test expects.
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
    FileTimeOs fake;
    os::ScopedOs scoped{fake};
    const std::string program = "C:\\Apps\\Vesperon\\Bin\\Vesperon.exe";
};

}  // namespace

// BuildTextOf splits the build number into thousands and a remainder, and writes the remainder
// without leading zeros: 1005 gives 1 and 5, so "1.5", and 10020 gives "10.20".
TEST(AboutFormBuildText, ThousandsPointRemainder) {
    struct Case {
        int build;
        const char* text;
    } cases[] = {{0, "0.0"},    {7, "0.7"},      {667, "0.667"},   {999, "0.999"},   {1000, "1.0"},
                 {1005, "1.5"}, {1342, "1.342"}, {10020, "10.20"}, {65535, "65.535"}};
    for (const auto& c : cases) EXPECT_EQ(BuildTextOf(c.build), c.text) << c.build;
}

// The caption, picture and panel come first and are followed by a message pump. The version line
// follows with a second pump, then the remaining labels. The caption is set a second time near the
// end. The file time is read once, for the program path.
TEST_F(AboutFormTest, FillsTheBoxInOrder) {
    FakeVersionResource api = FakeVersionResource::Program(3, 1, 0, 667);
    RecordingView view;
    ShowProductInfo(view, program, "Vesperon", api);
    EXPECT_EQ(
        view.steps,
        (std::vector<std::string>{
            "Caption=About Vesperon", "picture", "Panel=Vesperon, my work partner.", "process",
            "VerInfo=Version 3.1 (Build 0.667) Build At 12/5/2026 2:30:44 PM", "process",
            "CopyRight=Copyright (C) 2026 Travenic", "Title=Vesperon(TM)",
            "URL=https://www.travenic.com/vesperon/", "TechSupport=MailTo: support@travenic.com",
            "Caption=About Vesperon", "Slogan=Vesperon, my work partner."}));
    EXPECT_EQ(fake.filesAsked, std::vector<std::string>{program});
}

// Steps 4, 7 and 10 are the version line, the title and the second caption; the application title
// passed in replaces the product name in the title and caption.
TEST_F(AboutFormTest, TheTitleAndCaptionFollowTheApplicationTitle) {
    FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 1005);
    RecordingView view;
    ShowProductInfo(view, program, "Planner", api);
    EXPECT_EQ(view.steps[4], "VerInfo=Version 2.0 (Build 1.5) Build At 12/5/2026 2:30:44 PM");
    EXPECT_EQ(view.steps[7], "Title=Planner(TM)");
    EXPECT_EQ(view.steps[10], "Caption=About Planner");
}

// A size of 0 in the fake makes the reader throw ENoVerInfoError. The steps before the version
// line have already reached the view, and none after it do.
TEST_F(AboutFormTest, AReaderErrorStopsTheFillingAndPassesOn) {
    FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 51);
    api.size = 0;
    RecordingView view;
    EXPECT_THROW(ShowProductInfo(view, program, "Vesperon", api), ENoVerInfoError);
    EXPECT_EQ(view.steps,
              (std::vector<std::string>{"Caption=About Vesperon", "picture",
                                        "Panel=Vesperon, my work partner.", "process"}));
}

TEST_F(AboutFormTest, NoCopyrightStringLeavesItsLabelEmpty) {
    FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 51);
    api.blocks.erase("\\StringFileInfo\\040904E4\\LegalCopyright");
    RecordingView view;
    ShowProductInfo(view, program, "Vesperon", api);
    EXPECT_EQ(view.steps[6], "CopyRight=");
}

// When the time cannot be read, the prefix is still returned, with no date after it.
TEST_F(AboutFormTest, BuildDateTextWithoutAReadableTime) {
    EXPECT_EQ(GetBuildDateText(program), "Build At 12/5/2026 2:30:44 PM");
    fake.timeReadable = false;
    EXPECT_EQ(GetBuildDateText(program), "Build At ");
}

// The high word holds year minus 1980 in bits 9-15, month in 5-8 and day in 0-4. The low word
// holds hour in 11-15, minute in 5-10 and seconds halved in 0-4. So 33 << 16 is year offset 0,
// month 1, day 1, and a low word of 30 means second 60.
TEST(AboutFormDosTime, ValidAndInvalidDates) {
    struct Case {
        std::uint32_t dos;
        bool valid;
        TDateTime expected;
    } cases[] = {
        {kDosTime, true, EncodeDate(2026, 12, 5) + EncodeTime(14, 30, 44, 0)},
        {(33u << 16) | 0, true, EncodeDate(1980, 1, 1)},         // the first DOS day
        {((46u << 9 | 0 << 5 | 5) << 16), false, 0},             // month 0
        {((46u << 9 | 2 << 5 | 30) << 16), false, 0},            // 30 February
        {((46u << 9 | 1 << 5 | 1) << 16) | 24 << 11, false, 0},  // hour 24
        {((46u << 9 | 1 << 5 | 1) << 16) | 30, false, 0},        // second 60
    };
    for (const auto& c : cases) {
        // The value starts at -1 and is compared only in valid cases, so what a rejected
        // conversion leaves in it is not checked.
        TDateTime value = -1;
        EXPECT_EQ(DosDateTimeToDateTime(c.dos, value), c.valid) << std::hex << c.dos;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(value, c.expected) << std::hex << c.dos;
        }
    }
}
