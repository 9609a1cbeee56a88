#include "desktop/AboutForm.h"

#include <cstdio>
#include <cstdlib>

#include "desktop/ProductInfo.h"
#include "platform/Os.h"

std::string BuildTextOf(int build) {
    char text[32];
    // Thousands before the point, the remainder after it: 2047 gives 2.47.
    std::snprintf(text, sizeof text, "%d.%d", build / 1000, build % 1000);
    return text;
}

std::string GetBuildText(const std::string& programFile, TVersionResourceApi& api) {
    // atoi gives 0 for a build string that does not start with a number, so the text is then 0.0.
    int build = std::atoi(TVerInfoRes(programFile, api).GetBuildNumber().c_str());
    return BuildTextOf(build);
}

bool DosDateTimeToDateTime(std::uint32_t dosDateTime, TDateTime& value) {
    // The high word is the DOS date: bits 9-15 are years since 1980, 5-8 the month, 0-4 the day.
    // The low word is the time: bits 11-15 hours, 5-10 minutes, 0-4 seconds halved, so a field of
    // 29 gives 58 seconds.
    std::uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFFu;
    TDateTime day = 0, clock = 0;
    if (!TryEncodeDate(static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                       static_cast<int>(date & 31), day) ||
        !TryEncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                       static_cast<int>(time & 31) * 2, 0, clock))
        return false;
    value = day + clock;
    return true;
}

std::string GetBuildDateText(const std::string& programFile) {
    std::uint32_t dos = 0;
    TDateTime at = 0;
    if (!os::Current().FileLastWriteDosDateTime(programFile, dos) ||
        !DosDateTimeToDateTime(dos, at))
        return "Build At ";
    return "Build At " + DateTimeToStr(at);
}

void ShowProductInfo(TAboutView& view, const std::string& programFile,
                     const std::string& applicationTitle, TVersionResourceApi& api) {
    view.SetText(TAboutText::Caption, "About Vesperon");
    view.ShowProductPicture();
    view.SetText(TAboutText::Panel, kProductSlogan);
    // Lets the box paint its fixed parts before the version resource is read.
    view.ProcessMessages();
    {
        TVerInfoRes verInfo(programFile, api);
        view.SetText(TAboutText::VerInfo, "Version " + verInfo.GetFileVersion() + " (Build " +
                                              GetBuildText(programFile, api) + ") " +
                                              GetBuildDateText(programFile));
        view.ProcessMessages();
        view.SetText(TAboutText::CopyRight, verInfo.GetStringValue("LegalCopyright"));
        view.SetText(TAboutText::Title, applicationTitle + "(TM)");
    }
    view.SetText(TAboutText::URL, kHomePageUrl);
    view.SetText(TAboutText::TechSupport, std::string("MailTo: ") + kTechSupportMail);
    view.SetText(TAboutText::Caption, "About " + applicationTitle);
    view.SetText(TAboutText::Slogan, kProductSlogan);
}
