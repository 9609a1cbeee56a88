// Resource identifiers of the print preview and print settings dialogs (6000-6999).
#pragma once

// Preview
#define IDD_GridPrintPreview 6000
// Buttons that step the preview through pages; each is disabled at its end of the pages.
#define IDC_ButtonPrevious 6001
#define IDC_ButtonNext 6002
#define IDC_LabelPage 6003
#define IDC_ButtonPrinterSetup 6004
#define IDC_ButtonPrint 6005
// Owner-drawn panel showing the current page; the dialog stretches it across the space below the
// buttons.
#define IDC_PanelPage 6006

// Print settings
#define IDD_GridPrintSettings 6100
// Border radio buttons; when neither None nor Frame is checked, the settings read grid lines.
#define IDC_RadioBordersNone 6101
#define IDC_RadioBordersGrid 6102
#define IDC_RadioBordersFrame 6103
#define IDC_RadioPortrait 6104
#define IDC_RadioLandscape 6105
#define IDC_CheckTitle 6106
#define IDC_CheckDateTime 6107
#define IDC_CheckPageNumbers 6108
#define IDC_CheckRepeatFixed 6109
#define IDC_LabelCellFont 6110
#define IDC_ButtonCellFont 6111
#define IDC_LabelHeaderFont 6112
#define IDC_ButtonHeaderFont 6113
// Each edit is followed by its up-down control, and the two IDs are attached as one spin edit.
#define IDC_EditMarginLeft 6114
#define IDC_UpDownMarginLeft 6115
#define IDC_EditMarginTop 6116
#define IDC_UpDownMarginTop 6117
#define IDC_EditMarginRight 6118
#define IDC_UpDownMarginRight 6119
#define IDC_EditMarginBottom 6120
#define IDC_UpDownMarginBottom 6121
#define IDC_EditTitleSpacing 6122
#define IDC_UpDownTitleSpacing 6123
#define IDC_EditCellSpacing 6124
#define IDC_UpDownCellSpacing 6125
// Owner-drawn panel showing the first page laid out with the current settings.
#define IDC_PanelSettingsPreview 6126
