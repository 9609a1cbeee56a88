#pragma once
// The password prompt's decisions and the check before Edit and Delete, apart from the windows
// (PasswordFormWin32.cpp).

#include <string>

#include "platform/IniFile.h"

// True when the section's event is protected ("EnablePasswordProtection", default off), with its
// password unscrambled into Password. Throws EConvertError when the stored text can't be read.
bool ReadEventPasswordProtection(const TIniFile& IniFile, const std::string& Section,
                                 std::string& Password);
// The prompt accepts a typed text exactly equal to the password (case and blanks count).
bool PasswordAccepted(const std::string& Typed, const std::string& Expected);

constexpr const char* kPasswordNotCorrectMessage =
    "The password is not correct, please try it again.";
