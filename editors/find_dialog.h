// The find window: a text box and the items and Start menu shortcuts it
// finds, opened by a global key. What is chosen is started through the main
// window, as the launcher menu's entries are.
#ifndef KIVO_FIND_DIALOG_H
#define KIVO_FIND_DIALOG_H

#include <windows.h>
#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>
#include "catalogue/catalogue.h"
#include "finding/find.h"
#include "launcher/launch.h"
#include "resources/messages.h"

struct FindStart {
    Item *item;                             // the item to start, or
    const StartMenuShortcut *shortcut;      // the shortcut to open
    const char *query;                      // the text typed
    LaunchMode mode;
};

// What one find window works on; its opener keeps it alive while it is open.
struct FindDialog {
    Catalogue *catalogue;                   // the items to find; Insert adds to it
    HWND mainWindow;                        // gets WM_KIVO_FIND_START
    std::shared_ptr<const StartMenu> startMenu;     // the shortcuts to find; may be NULL
    FindIndex index;                        // made when the window opens, again when items or shortcuts change
    std::vector<size_t> shown;              // the candidate of each row
    HIMAGELIST icons;                       // the icons of the rows drawn so far, at the window's scale
    std::vector<int> images;                // each candidate's image, -1 until drawn
    bool swallowChar;                       // a key acted on: its character is not typed
    bool drawingSelected;                   // the row being drawn is the selected one
    bool told;                              // the bottom line tells what a key did
    int iconSize;                           // the size of the icons in icons, in pixels
};

// Runs the find window on cat and the Start menu's shortcuts, modal and
// without owner, until it closes.
void ShowFindDialog(Catalogue *cat, HWND mainWindow, std::shared_ptr<const StartMenu> startMenu);

// The find window now open, NULL when none is.
HWND OpenFindDialog();

// Closes an open find window without starting anything.
void CloseFindDialog(HWND dlg);

// Gives an open find window another reading of the Start menu: it finds in
// that one from now on, the typed text kept.
void UpdateFindStartMenu(HWND dlg, std::shared_ptr<const StartMenu> startMenu);

// The window's procedure: WM_INITDIALOG's lParam is its FindDialog.
INT_PTR CALLBACK FindDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// The row a key moves the selection to from row, in a list of count rows
// showing page rows at a time: Up, Down, PgUp and PgDn, held at the ends.
// -1 for any other key.
int MovedRow(int row, int count, int page, UINT key);

// The line at the bottom of the window when it has nothing else to say.
extern const char FIND_KEYS_TEXT[];

// Centres an open find window in work, a monitor's work area, laid out at
// dpi, that monitor's scale. It opens so on the monitor that holds the mouse
// pointer.
void PlaceFindDialog(HWND dlg, const RECT &work, int dpi);

#endif
