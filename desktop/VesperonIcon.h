#pragma once
// The program icon's resource identifier, in both programs (for .rc files and code alike).
#define IDI_VESPERON 1
