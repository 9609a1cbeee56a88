// Shows the event editor or the password prompt until it is closed, for pictures of them:
//   show_editor editor SECTION EDIT_MODE PAGE [disable]   the editor on page PAGE (0 to 3) for
//                                                        SECTION of the event file beside it
//                                                        (..\Config\Config.INI); "disable"
//                                                        presses the toggle once
//   show_editor password TYPED                           the prompt with TYPED in its field
// Exit 0 when the dialog closed, 2 on bad use.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "desktop/PasswordFormWin32.h"
#include "desktop/VesperonEntryFormWin32.h"
#include "platform/forms/Application.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string what = argv[1];
    if (!forms::Application().Initialize()) return 1;
    forms::Application().SetTitle("Vesperon");
    if (what == "editor" && argc >= 5) {
        TFrmVesperonEntryPC form;
        form.SectionName = argv[2];
        form.EditMode = std::atoi(argv[3]);
        int page = std::atoi(argv[4]);
        bool disable = argc >= 6 && std::string(argv[5]) == "disable";
        auto idle = form.OnIdle;
        bool first = true;
        form.OnIdle = [&] {
            if (first) {
                first = false;
                form.ShowPage(static_cast<TFrmVesperonEntryPC::TPage>(page));
                if (disable) form.btnEnableThisEvent.Click();
            }
            if (idle) idle();
        };
        form.ShowModal(nullptr);
        return 0;
    }
    if (what == "password") {
        TFrmPassword prompt;
        prompt.ExpectedPassword = "not this";
        std::string typed = argv[2];
        auto idle = prompt.OnIdle;
        bool first = true;
        prompt.OnIdle = [&] {
            if (first) {
                first = false;
                prompt.EditPassword.SetText(typed);
            }
            if (idle) idle();
        };
        prompt.ShowModal(nullptr);
        return 0;
    }
    return 2;
}
