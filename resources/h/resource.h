// Control, dialog, icon and string ids shared by the code and the resource script.
// Plain #defines so that windres can read this file too.
#ifndef TINCTOR_RESOURCE_H
#define TINCTOR_RESOURCE_H

// Dialog templates and icon.
#define IDD_EDITOR 101
#define IDD_SLIDERS 102
#define IDD_BUILD 104
#define IDI_ERROR_MARK 105

// Data resources.
#define IDR_PARM 16000
#define IDR_TEXT 1000
#define IDR_TYPE 1000
#define IDR_FLTD 1
#define IDR_FLVS 1000
#define IDV_VERSION 1

// Editor and slider dialog (101, 102).
#define IDC_PREVIEW 106
#define IDC_DIVIDER 107
#define IDC_SLIDER_VALUE0 123 /* 123..130 */
#define IDC_SLIDER_NAME0 131  /* 131..138 */
#define IDC_MAP_LABEL0 139    /* 139..142 */
#define IDC_LABEL_R 143
#define IDC_LABEL_G 144
#define IDC_LABEL_B 145
#define IDC_LABEL_A 146
#define IDC_AUTHOR 147
#define IDC_FORMULA0 201 /* 201..204: B, G, R, A */
#define IDC_ERROR0 206   /* 206..209: B, G, R, A */
#define IDC_SINGLE 251
#define IDC_ANIMATE 252
#define IDC_LOAD 301
#define IDC_SAVE 302
#define IDC_BUILD 303
#define IDC_SLIDER0 401 /* 401..408 */
#define IDC_SCRUBBER 409
#define IDC_SLIDER_PLACEHOLDER0 1401 /* 1401..1408 */

// Build dialog (104).
#define IDC_BUILD_MODULE 501
#define IDC_BUILD_TITLE 502
#define IDC_BUILD_AUTHOR 503
#define IDC_BUILD_MAP_CHECK0 510    /* 510..513 */
#define IDC_BUILD_SLIDER_CHECK0 520 /* 520..527 */
#define IDC_BUILD_MAP_NAME0 530     /* 530..533 */
#define IDC_BUILD_SLIDER_NAME0 540  /* 540..547 */

// String table.
#define IDS_FILE_FILTER 1024
#define IDS_OPEN_ERROR 1025
#define IDS_WRITE_ERROR 1026
#define IDS_READ_ERROR 1027
#define IDS_DIALOG_ERROR 1029
#define IDS_SETTINGS_CAPTION 1031
#define IDS_RESERVED_NAME 1032
#define IDS_NAME_EXISTS 1033
#define IDS_BUILD_DONE 1034
#define IDS_NAME_EMPTY 1035
#define IDS_NAME_NOT_A_FILE 1036
#define IDS_NAME_DEVICE 1037
#define IDS_LONG_FORMULA 1038
#define IDS_LONG_FORMULA_FILE 1039

#endif
