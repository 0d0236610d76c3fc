// Resource ids of the module: icons, the controls of the dialog template
// "ZephineDialog" and of the windows added to it at run time, help texts.
#pragma once

#define IDI_AUTO_DENSITY 101
#define IDI_CROP 102
#define IDI_DESKEW 103
#define IDI_DESCREEN 104

#define IDC_PREVIEW 1001
#define IDC_ADD 1002
#define IDC_REMOVE 1003
#define IDC_STOCK_LIST 1004
#define IDC_SELECTED_LIST 1005
#define IDC_HELP_LINE 1006
#define IDC_ORIGINAL_LABEL 1007
#define IDC_APPLIED_LABEL 1008
#define IDC_STOCK_LABEL 1009
#define IDC_SELECTED_LABEL 1010
// The two panes of the detail view, in its own window.
#define IDC_DETAIL_BEFORE 1011
#define IDC_DETAIL_AFTER 1012

// Help texts of the dialog's windows (string resources).
#define IDS_HELP_ORIGINAL 205
#define IDS_HELP_APPLIED 206
#define IDS_HELP_OK 207
#define IDS_HELP_CANCEL 208
#define IDS_HELP_PREVIEW_ON 209
#define IDS_HELP_PREVIEW_OFF 210
#define IDS_HELP_ADD 211
#define IDS_HELP_REMOVE 212
