// The password prompt's decisions and the check before Edit and Delete.
#include "desktop/PasswordForm.h"

#include "common/EncryptUnit.h"

bool ReadEventPasswordProtection(const TIniFile& IniFile, const std::string& Section,
                                 std::string& Password) {
    if (!IniFile.ReadBool(Section, "EnablePasswordProtection", false)) return false;
    Password = DecryptString(IniFile.ReadString(Section, "Password", ""), TaskPasswordKey);
    return true;
}

bool PasswordAccepted(const std::string& Typed, const std::string& Expected) {
    return Typed == Expected;
}
