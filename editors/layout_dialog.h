// The menu layout editor: one row per layout code, a preview of the menu the
// rows give, and a save that replaces the launcher menu at once.
#ifndef KIVO_LAYOUT_DIALOG_H
#define KIVO_LAYOUT_DIALOG_H

#include <windows.h>
#include <string>
#include "catalogue/catalogue.h"
#include "menus/layout_menu.h"

// What one layout editor works on; its opener keeps it alive while the dialog is open.
struct LayoutDialog {
    Catalogue *catalogue;   // its layout fills the rows; a save replaces it
    HWND mainWindow;        // holds the menu bar a save rebuilds; gets the preview's commands
    const char *file;       // the settings file a save writes
    std::string saved;      // the layout the rows gave at opening or the last save
};

// Runs the editor on cat, modal and without owner, until it is closed.
void ShowLayoutDialog(Catalogue *cat, HWND mainWindow);

// The editor's procedure: WM_INITDIALOG's lParam is its LayoutDialog.
INT_PTR CALLBACK LayoutDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// The codes of all rows, first row first, into layout (LAYOUT_SIZE bytes).
void ComposeLayout(HWND list, char *layout);

// The box 测试 shows instead of an empty menu: what the rows are missing.
const char *EmptyPreviewText(EmptyMenuCause cause);

#endif
