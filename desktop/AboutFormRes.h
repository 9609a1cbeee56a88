// Resource identifiers of the about box (5500-5999).
#pragma once

#define IDD_FrmAbout 5500
#define IDC_ImageBanner 5501
#define IDC_lblSlogan 5502
#define IDC_ImageProduct 5503
#define IDC_LabelTitle 5504
#define IDC_LabelVerInfo 5505
#define IDC_LabelCopyRight 5506
#define IDC_LabelTechSupport 5507
#define IDC_labelURL 5508
#define IDC_Panel1 5509
#define IDC_Bevel1 5510
#define IDC_LabelLegalNotice 5511
#define IDC_BitBtnOk 5512

// The pictures, drawn by the build from desktop/art.
#define IDB_AboutBanner 5590
#define IDB_AboutProduct 5591
