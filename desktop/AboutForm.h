#pragma once
// The about box's decisions: what it shows and in which order it fills its labels. The form
// (AboutFormWin32.cpp) binds them to its controls.

#include <cstdint>
#include <string>

#include "desktop/VerInfoUnit.h"
#include "platform/DateTime.h"

// The texts of the about box that ShowProductInfo sets.
enum class TAboutText { Caption, Panel, VerInfo, CopyRight, Title, URL, TechSupport, Slogan };

// What ShowProductInfo does to the form, one call per step.
class TAboutView {
  public:
    virtual ~TAboutView() = default;
    virtual void SetText(TAboutText which, const std::string& text) = 0;
    virtual void ShowProductPicture() = 0;
    // Lets the box paint: handles the messages pending now, once.
    virtual void ProcessMessages() = 0;
};

// Fills the about box for programFile, whose version resource api reads, with the application
// title. An error of the reader ends the filling at that step and passes on to the caller.
void ShowProductInfo(TAboutView& view, const std::string& programFile,
                     const std::string& applicationTitle, TVersionResourceApi& api);

// The build number of programFile's version resource as thousands, a point and the remainder,
// "%d.%d": 667 gives 0.667, 1005 gives 1.5. Throws the reader's errors.
std::string GetBuildText(const std::string& programFile, TVersionResourceApi& api);
std::string BuildTextOf(int build);

// "Build At " and programFile's last-write time as the date-time text of the user's locale;
// "Build At " alone when the time can't be read.
std::string GetBuildDateText(const std::string& programFile);

// A packed DOS date (high word) and time (low word) as a date-time; false when either is not a
// valid date or time.
bool DosDateTimeToDateTime(std::uint32_t dosDateTime, TDateTime& value);
