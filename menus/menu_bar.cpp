// The main window's menu bar (ownership rules in the header).
#include "menus/menu_bar.h"
#include "menus/state.h"
#include "menus/layout_menu.h"

#include "menus/menu_entry.h"
#include "menus/tag_menu.h"

#include "catalogue/joined.h"
#include "settings/notices.h"
#include "settings/names.h"
#include "catalogue/order.h"
#include "catalogue/records.h"

#include <stdio.h>
#include <vector>

MenusRun g_menusRun;

// A popup that could not be made still takes its place, as a plain entry:
// the bar's positions name its popups, and the tray finds none there.
static void InsertPopup(HMENU bar, UINT position, HMENU popup, const char *text)
{
    if (popup)
        InsertMenuA(bar, position, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)popup, text);
    else
        InsertMenuA(bar, position, MF_BYPOSITION | MF_STRING | MF_GRAYED, 0, text);
}

// With only the command menu in the bar: the tags are made, and their
// entries appended, in the order the sorted items first name them: that is
// the tag menu's order. Only then are the slots sorted by custom rank and
// recency for the launcher's tag rows, which the tag menu does not follow.
static void InsertGeneratedMenus(Catalogue *cat, HMENU bar)
{
    HMENU tagMenu = BuildTagMenuInOrder(cat, g_menusRun.customTagOrder.c_str());
    InsertPopup(bar, BAR_TAGS, tagMenu, "标签");
    SortTags(cat);
    InsertPopup(bar, BAR_LAUNCHER, BuildLayoutMenu(cat, cat->layout, tagMenu), "菜单");
}

bool ReloadCatalogue(Catalogue *cat, HMENU bar, const char *file, size_t *leftOut)
{
    // Asked before anything is cleared: a file that cannot be read now is no
    // empty catalogue, and the one in memory is all the user has.
    // At start there are no menus yet: they are built, empty, so the tray
    // still answers.
    SectionList list;
    bool readable = ReadSectionList(file, &list);
    if (!readable && GetSubMenu(bar, BAR_LAUNCHER))
        return false;
    ClearCatalogue(cat);
    size_t n = LoadSections(cat, list, file);
    if (leftOut)
        *leftOut = n;
    SortItems(cat);

    // The tag menu goes first: the launcher's all-tags entries hold it as a
    // submenu, and destroying the launcher then finds it already gone.
    DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
    DeleteMenu(bar, BAR_LAUNCHER, MF_BYPOSITION);

    g_menusRun.customTagOrder = ReadCustomTagOrder(file);
    InsertGeneratedMenus(cat, bar);
    return readable;
}

// Takes the popup at position out of the bar without destroying it.
static void RetirePopup(HMENU bar, BarPosition position, bool withSubmenus)
{
    HMENU old = GetSubMenu(bar, position);
    if (RemoveMenu(bar, position, MF_BYPOSITION) && old)
        g_menusRun.retired.push_back({old, withSubmenus});
}

void RebuildMenus(Catalogue *cat, HMENU bar)
{
    SortItems(cat);
    // The tag menu goes first, so the launcher is at its position then.
    RetirePopup(bar, BAR_TAGS, true);
    RetirePopup(bar, BAR_LAUNCHER, false);
    ClearTags(cat);
    InsertGeneratedMenus(cat, bar);
}

std::string UnreadableNotice(const char *file)
{
    return NoticeNaming("无法读取 %s，菜单保持不变。", FullPathOr(file).c_str());
}

std::string LeftOutNotice(const char *file, size_t count)
{
    char pattern[96];
    // The count goes in first: NoticeNaming shortens only the path.
    snprintf(pattern, sizeof pattern, "%%s 中有 %lu 个项目未能载入（项目太多或名称重复），文件中仍保留它们。",
             (unsigned long)count);
    return NoticeNaming(pattern, FullPathOr(file).c_str());
}

void ReplaceLauncherMenu(Catalogue *cat, HMENU bar)
{
    HMENU tagMenu = CurrentTagMenu(bar);
    // Only detached: destroying it would also destroy the tag menu that its
    // all-tags entries open.
    RetirePopup(bar, BAR_LAUNCHER, false);
    InsertPopup(bar, BAR_LAUNCHER, BuildLayoutMenu(cat, cat->layout, tagMenu), "菜单");
}

void DestroyMenuSparingSubmenus(HMENU menu)
{
    // Entries are removed first, which never destroys a submenu: the tag menu
    // they open stays, and one destroyed by a reload is not touched again.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; i--)
        RemoveMenu(menu, i, MF_BYPOSITION);
    DestroyMenu(menu);
}

void ReleaseRetiredMenus()
{
    for (const RetiredMenu &retired : g_menusRun.retired) {
        if (retired.withSubmenus)
            DestroyMenu(retired.menu);
        else
            DestroyMenuSparingSubmenus(retired.menu);
    }
    g_menusRun.retired.clear();
}

void RefreshAfterLaunch(Catalogue *cat, HMENU bar, const Item *launched)
{
    if (launched)
        SortAfterLaunch(cat, launched);
    else
        SortItems(cat);
    ReplaceLauncherMenu(cat, bar);
}

HMENU CurrentTagMenu(HMENU bar)
{
    return GetSubMenu(bar, BAR_TAGS);
}

// The command is compared with the records' addresses, never read through.
Item *ItemToLaunch(const Catalogue *cat, UINT_PTR command)
{
    Item *item = ItemFromCommand(command);
    return item && InCatalogue(cat, item) ? item : NULL;
}

const Item *ItemToDraw(const Catalogue *cat, UINT_PTR command)
{
    const Item *item = ItemFromCommand(command);
    if (item && item == AllTagsRecord())
        return item;
    return ItemToLaunch(cat, command);
}
