// The item manager: lists every item and edits the focused one in a form beside it.
#ifndef KIVO_MANAGE_DIALOG_H
#define KIVO_MANAGE_DIALOG_H

#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "catalogue/catalogue.h"

// What one item manager works on; its opener keeps it alive while the dialog
// is open. A second manager opened from the tray has its own.
struct ManageDialog {
    Catalogue *catalogue;                   // its records fill the list and take saved forms
    HWND mainWindow;                        // holds the menu bar saves and deletes rebuild (may be NULL)
    const char *file;                       // the settings file saves and deletes write
    void (*showNotice)(const char *text);   // shows a failed Run's notice (the tray balloon)
    int filling;                            // > 0 while the dialog inserts rows itself
    Item *form;                             // the item last loaded into the form
    Item *pending;                          // selected while the form held unsaved changes
    bool asking;                            // the question about the form's changes is up
    std::string iconSpec;                   // the form's icon spec; "" for none
    DWORD progressAfterMs = 500;            // a drop's save running longer shows its progress
    std::vector<std::pair<Item *, Item>> dropped;   // records of a drop, each with its save
    int droppedTooLong = 0;                 // paths of the drop too long to take
    HICON formIcon;                         // the 16x16 icon the form shows at its scale
    std::vector<HICON> images;              // the 16x16 icon of each image of the item list
};

// Runs the manager on cat, modal and without owner, until it is closed; what
// it saves and deletes shows in mainWindow's menus at once. A failed Run
// hands its notice to showNotice.
void ShowManageDialog(Catalogue *cat, HWND mainWindow, void (*showNotice)(const char *text));

// The manager's procedure: WM_INITDIALOG's lParam is its ManageDialog.
INT_PTR CALLBACK ManageDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// A path the icon picker chose, in the system code page, into out (size
// bytes). False when it does not fit, or a character has no exact spelling
// there: a best-fit or default substitute would name another file.
bool WidePathToAnsi(const WCHAR *path, char *out, int size);

// True for a name that cannot be a section of the settings file (see
// IsUsableItemName).
bool IsBlankName(const char *name);

#endif
