// The custom order dialog: which items and tags are placed by hand, and in
// which order. Closing saves; there is no cancel.
#ifndef KIVO_ORDER_DIALOG_H
#define KIVO_ORDER_DIALOG_H

#include <windows.h>
#include <string>
#include <vector>
#include "catalogue/catalogue.h"

// What one order dialog works on; its opener keeps it alive while the dialog is open.
struct OrderDialog {
    Catalogue *catalogue;   // its records fill the lists and take the new ranks
    const char *file;       // the settings file closing writes
};

// Runs the dialog on cat, modal and without owner, until it is closed.
void ShowOrderDialog(Catalogue *cat);

// The dialog's procedure: WM_INITDIALOG's lParam is its OrderDialog.
INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Joins the tag rows for the "custom" key into buf (VALUE_SIZE bytes): empty
// rows and rows no joined list can hold are left out; names that would not
// read back whole are left off, from the first one that does not fit.
void JoinCustomTags(const std::vector<std::string> &rows, char *buf);

// Saves the lists of order dialog dlg into file: plain items lose their custom
// rank, custom items are numbered 1, 2, 3 ... in list order, and the tag rows
// become "custom" of the application section. Items whose section has gone
// from the file since they were loaded are not written back; records cat no
// longer holds (a reload replaced them) get only their rank written.
void SaveCustomOrder(const Catalogue *cat, HWND dlg, const char *file);

#endif
