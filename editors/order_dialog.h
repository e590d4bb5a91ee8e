// The custom order dialog: which items and tags are placed by hand, and in
// which order. Closing saves; there is no cancel.
#ifndef KIVO_ORDER_DIALOG_H
#define KIVO_ORDER_DIALOG_H

#include <windows.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "catalogue/catalogue.h"

// What one order dialog works on; its opener keeps it alive while the dialog is open.
struct OrderDialog {
    Catalogue *catalogue;   // its records fill the lists and take the new ranks
    const char *file;       // the settings file closing writes
    std::unordered_map<const Item *, int> openedRanks;  // each listed record's rank at opening
    std::string openedTags; // the custom tags as the rows at opening join them
    DWORD progressAfterMs = 500;  // a save running longer shows its progress
    bool closing = false;   // its close is saving or asking about a failed save
    std::vector<std::pair<Item *, int>> closingRanks = {};  // each listed record's rank once its close is saved
};

// Runs the dialog on cat, modal and without owner, until it is closed.
void ShowOrderDialog(Catalogue *cat);

// The dialog's procedure: WM_INITDIALOG's lParam is its OrderDialog.
INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Joins the tag rows for the "custom" key into buf (VALUE_SIZE bytes): empty
// rows and rows no joined list can hold are left out; names that would not
// read back whole are left off, from the first one that does not fit.
void JoinCustomTags(const std::vector<std::string> &rows, char *buf);

// Whether wnd is an order dialog in the middle of its close: saving, or
// asking what to do with a save that failed. It ends or stays open by itself.
bool IsEditorClosing(HWND wnd);

#endif
