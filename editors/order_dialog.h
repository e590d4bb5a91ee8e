// The custom order dialog's save, kept apart so it can be driven and timed alone.
#ifndef KIVO_ORDER_DIALOG_H
#define KIVO_ORDER_DIALOG_H

#include <windows.h>
#include <string>
#include <vector>

// Joins the tag rows for the "custom" key into buf (VALUE_SIZE bytes): empty
// rows and rows no joined list can hold are left out; names that would not
// read back whole are left off, from the first one that does not fit.
void JoinCustomTags(const std::vector<std::string> &rows, char *buf);

// Saves the lists of an order dialog into file: plain items lose their custom
// rank, custom items are numbered 1, 2, 3 ... in list order, and the tag rows
// become "custom" of the application section. Items whose section has gone
// from the file since they were loaded are not written back.
void SaveCustomOrder(HWND dlg, const char *file);

#endif
