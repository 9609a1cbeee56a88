#pragma once
// The visual styles' calls that the forms need, looked up at run time so that a program runs
// where the theme library is missing.

#include <windows.h>

namespace forms {

// A page inside a themed tab control paints the tab's body behind its controls.
void EnableTabPageTexture(HWND Page);

}  // namespace forms
