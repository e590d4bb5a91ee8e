// The main window's menu bar: its popups, reload, the launcher replaced after
// a launch, and the commands its menus send.
//
// Who owns what:
// - The bar owns its three popups: the command menu (from the resources), the
//   launcher menu and the tag menu. A reload destroys the last two and builds
//   new ones.
// - The tag menu owns the tags' own popups (its entries' submenus).
// - The launcher's all-tags entries open the tag menu but do not own it: a
//   reload removes the tag menu first, and a launcher replaced after a launch
//   is only detached (it may still be on screen) and released, with its
//   entries removed first so its submenus survive, once no menu of Kivo is
//   open.
// - A rebuild from memory (an editor saved items) detaches both: the old
//   tag menu may be on screen too, and goes with its popups at that release.
// - Menus hold records by address (the item command) and own none of them:
//   records are never released, and old ones outlive a reload in the editors.
#ifndef KIVO_MENU_BAR_H
#define KIVO_MENU_BAR_H

#include "catalogue/catalogue.h"

#include <string>

// Positions of the popups in the menu bar.
enum BarPosition { BAR_COMMANDS = 0, BAR_LAUNCHER = 1, BAR_TAGS = 2 };

// Reloads the catalogue from file and rebuilds the menus from it: the
// launcher menu and the tag menu with the tags' popups. False when
// the file is there and not empty but gives no sections (held by another
// program, all zeros): the catalogue and the menus stay as they were. The
// number of sections the load left out goes to leftOut when given.
bool ReloadCatalogue(Catalogue *cat, HMENU bar, const char *file, size_t *leftOut = NULL);

// The tray notice of a reload that could not read file, naming its full path.
std::string UnreadableNotice(const char *file);

// The tray notice of a load that left count sections of file out.
std::string LeftOutNotice(const char *file, size_t count);

// Rebuilds the launcher menu from cat->layout.
void ReplaceLauncherMenu(Catalogue *cat, HMENU bar);

// Destroys a launcher menu (or a preview of one) but not the submenus its
// entries open: the tag menu and the tags' popups belong to the bar.
void DestroyMenuSparingSubmenus(HMENU menu);

// Rebuilds the tag menu and the launcher menu from cat as it is in memory,
// after an editor added, changed or took out records: the items sorted
// again and the tags made anew, ranked by the custom tag order the last
// reload read. Nothing is read from the file. The old menus are retired.
void RebuildMenus(Catalogue *cat, HMENU bar);

// Destroys the menus retired since the last call: launchers sparing their
// submenus, tag menus with the tags' popups. Call only while no menu is open
// (before tracking a tray menu, after a launch made with none open, when the
// last one has closed).
void ReleaseRetiredMenus();

// After a launch: sort the items again and replace the launcher menu. Given
// the item launched, only that one moves when the others are still in order.
void RefreshAfterLaunch(Catalogue *cat, HMENU bar, const Item *launched = NULL);

// The tag menu the last reload built.
HMENU CurrentTagMenu(HMENU bar);

// The item a menu command launches: one of cat's current records, else NULL.
// Any other value (a fixed command, a control's notification, a number sent
// by another program) is never followed as an address.
Item *ItemToLaunch(const Catalogue *cat, UINT_PTR command);

// The record whose icon an entry with this command shows: one of cat's
// current records or the all-tags entries' record, else NULL.
const Item *ItemToDraw(const Catalogue *cat, UINT_PTR command);

#endif
