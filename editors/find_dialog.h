// The find window: a text box and the items it finds, opened by a global key.
// Enter starts the chosen item through the main window, as the launcher menu
// does.
#ifndef KIVO_FIND_DIALOG_H
#define KIVO_FIND_DIALOG_H

#include <windows.h>
#include <commctrl.h>
#include <vector>
#include "catalogue/catalogue.h"
#include "catalogue/find.h"

// What one find window works on; its opener keeps it alive while it is open.
struct FindDialog {
    Catalogue *catalogue;                   // the items to find
    HWND mainWindow;                        // gets the chosen item's command
    std::vector<FindCandidate> candidates;  // made when the window opens
    std::vector<size_t> shown;              // candidate of each row
    HIMAGELIST icons;                       // the icons of the rows drawn so far
    std::vector<int> images;                // each candidate's image, -1 until drawn
};

// Runs the find window on cat, modal and without owner, until it closes.
void ShowFindDialog(Catalogue *cat, HWND mainWindow);

// The find window now open, NULL when none is.
HWND OpenFindDialog();

// Closes an open find window without starting anything.
void CloseFindDialog(HWND dlg);

// The window's procedure: WM_INITDIALOG's lParam is its FindDialog.
INT_PTR CALLBACK FindDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// The row a key moves the selection to from row, in a list of count rows
// showing page rows at a time: Up, Down, PgUp and PgDn, held at the ends.
// -1 for any other key.
int MovedRow(int row, int count, int page, UINT key);

#endif
