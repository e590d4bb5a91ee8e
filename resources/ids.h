// Resource and command numbers of Kivo, shared by the resource scripts, the code and the tests.
#ifndef KIVO_IDS_H
#define KIVO_IDS_H

// Icons
#define IDI_APP             100

// Dialog templates
#define IDD_MAIN            1000
#define IDD_MANAGE          1100
#define IDD_LAYOUT          1200
#define IDD_ORDER           1300
#define IDD_FIND            1400
#define IDD_HOTKEYS         1500

// Main window (About)
#define IDC_ABOUT_GROUP     1001
#define IDC_ABOUT_ICON      1002
#define IDC_ABOUT_LINK      1003

// Buttons that share their number across the editors
#define IDC_DELETE          1101
#define IDC_SAVE            1102
#define IDC_MOVE_TOP        1202
#define IDC_MOVE_UP         1203
#define IDC_MOVE_DOWN       1204
#define IDC_MOVE_BOTTOM     1205

// Item manager
#define IDC_ITEMS           1103
#define IDC_TAGS            1104
#define IDC_ENVS            1105
#define IDC_ITEM_ICON       1106
#define IDC_SHOW            1107
#define IDC_RUN             1108
#define IDC_PICK_CMD        1109
#define IDC_LINE_LABEL      1110
#define IDC_PICK_PATH       1111
#define IDC_CMD             1112
#define IDC_LINE            1113
#define IDC_PATH            1114

// Menu layout editor: add commands are IDC_ADD_BASE plus the code character
#define IDC_LAYOUT_ROWS     1201
#define IDC_TEST            1206
#define IDC_ADD_ALL_ITEMS   1207
#define IDC_ADD_BASE        1200
#define IDC_ADD_0           1248
#define IDC_ADD_1           1249
#define IDC_ADD_2           1250
#define IDC_ADD_3           1251
#define IDC_ADD_4           1252
#define IDC_ADD_5           1253
#define IDC_ADD_6           1254
#define IDC_ADD_7           1255
#define IDC_ADD_8           1256
#define IDC_ADD_9           1257

// Custom order dialog (the plain item list reuses IDC_ITEMS)
#define IDC_CUSTOM_ITEMS    1301
#define IDC_CUSTOM_TAGS     1302
#define IDC_TO_CUSTOM       1303
#define IDC_TO_PLAIN        1304

// Find window
#define IDC_FIND_TEXT       1401
#define IDC_FIND_LIST       1402
#define IDC_FIND_STATUS     1403

// Settings dialog: the keys and start at log-on (its save button is IDC_SAVE)
#define IDC_HOTKEY_FIND     1501
#define IDC_HOTKEY_MENU     1502
#define IDC_START_AT_LOGON  1503

// The start's question about a damaged or empty Kivo.ini: one button for
// each backup offered, from IDC_RESTORE_FIRST on; IDNO keeps the file
#define IDC_RESTORE_FIRST   1601

// Menu bar and its command menu
#define IDM_MAIN            10000
#define IDM_EXIT            10001
#define IDM_ABOUT           10002
#define IDM_LOAD            10003
#define IDM_MANAGE          10004
#define IDM_LAYOUT          10005
#define IDM_ORDER           10006
#define IDM_HOTKEYS         10007   // the settings dialog

#endif
