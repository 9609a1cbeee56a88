#pragma once
// Opening the event editor, for the main window's commands: the main window needs no more of the
// editor's class than this.

#include <windows.h>

#include <string>

class TFrmVesperonEntryPC;
// The editor while one is open (created, shown modally and freed by OpenVesperonEntryForm), else
// null.
extern TFrmVesperonEntryPC* FrmVesperonEntryPC;

struct TVesperonEntryResult {
    std::string SectionName;
    int Cancelled = 1;  // 0: OK passed validation and the event was saved
};

// Creates the editor owned by Owner, sets SectionName and EditMode, shows it modally, reads its
// SectionName and Cancelled and frees it.
TVesperonEntryResult OpenVesperonEntryForm(HWND Owner, const std::string& SectionName,
                                           int EditMode);
