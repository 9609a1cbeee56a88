/*
 * Turns on the themed tab-body background behind a page's controls when the theme library and its
 * function can be found, and otherwise does nothing.
 */
#include "platform/forms/Theme.h"

namespace forms {

void EnableTabPageTexture(HWND Page) {
    using Fn = HRESULT(WINAPI*)(HWND, DWORD);
    static const Fn enable = [] {
        HMODULE module = ::LoadLibraryA("uxtheme.dll");
        return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                            ::GetProcAddress(module, "EnableThemeDialogTexture")))
                      : nullptr;
    }();
    const DWORD kEnableTab = 0x6;  // ETDT_ENABLE | ETDT_USETABTEXTURE
    if (enable) enable(Page, kEnableTab);
}

}  // namespace forms
