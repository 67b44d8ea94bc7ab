/*
 * Checks the table of window classes and the two functions that use it. findWindowClass turns a
 * name or an alias, in any case, into a table entry, or null when there is none. rankByClass takes
 * that entry and a list of message names and returns the order in which to show them, using the
 * prefixes stored as the entry's families. One test walks the whole table to keep its names and
 * aliases distinct, which the lookup needs to have one answer.
 */
#include "meaning/window_classes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "meaning/words.h"

TEST(WindowClasses, NamesAndAliasesInAnyCase)
{
    // Each pair is the text given and the name expected in the entry found, in the table's own
    // spelling: an alias such as "dialog" leads to "#32770".
    const std::pair<const char*, const char*> cases[] = {
        {"Button", "Button"},          {"BUTTON", "Button"},
        {"edit", "Edit"},              {"#32770", "#32770"},
        {"dialog", "#32770"},          {"MDIClient", "MDIClient"},
        {"toolbar", "ToolbarWindow32"}, {"TOOLBARWINDOW32", "ToolbarWindow32"},
        {"listview", "SysListView32"}, {"SysListView32", "SysListView32"},
        {"treeview", "SysTreeView32"}, {"tooltips_class32", "tooltips_class32"},
        {"richedit", "RichEdit"},      {"RichEdit20W", "RichEdit20W"},
        {"RICHEDIT50W", "RICHEDIT50W"}, {"msftedit", "RICHEDIT50W"},
        {"SysLink", "SysLink"},        {"syspager", "SysPager"},
    };
    for (const auto& [given, registered] : cases) {
        const WindowClass* c = findWindowClass(given);
        ASSERT_NE(c, nullptr) << given;
        EXPECT_EQ(c->name, registered) << given;
    }
    // The whole text must match: a name cut short, a trailing blank or a blank inside is not
    // forgiven.
    for (const char* unknown : {"", "Butto", "Button ", "list view", "help"})
        EXPECT_EQ(findWindowClass(unknown), nullptr) << unknown;
}

TEST(WindowClasses, EveryNameAndAliasIsOneClasssAndEveryClassHasFamilies)
{
    // Shared by all classes, so a name or alias that turns up a second time, even under the same
    // class, makes insert report false. Names go in as lower case because the lookup ignores case.
    std::set<std::string> seen;
    for (const WindowClass& c : windowClasses()) {
        EXPECT_FALSE(c.families.empty()) << c.name;
        std::string lower;
        for (const char ch : c.name)
            lower += asciiLower(ch);
        EXPECT_TRUE(seen.insert(lower).second) << c.name;
        forEachWord(c.aliases, [&](std::string_view alias) { EXPECT_TRUE(seen.insert(std::string(alias)).second) << alias; });
        // A family is the beginning of message names. The closing underscore keeps one family from
        // taking in another: "TB" would also match names that begin with "TBM_".
        forEachWord(c.families, [&](std::string_view prefix) { EXPECT_TRUE(prefix.ends_with('_') || prefix == "WM_MDI") << prefix; });
    }
    // The classes the issue names, each known.
    for (const char* name : {"Button", "Edit", "ListBox", "ComboBox", "Static", "ScrollBar", "#32770", "MDIClient",
                             "ToolbarWindow32", "tooltips_class32", "msctls_statusbar32", "msctls_progress32",
                             "msctls_trackbar32", "msctls_updown32", "msctls_hotkey32", "SysListView32", "SysTreeView32",
                             "SysHeader32", "SysTabControl32", "ReBarWindow32", "ComboBoxEx32", "SysDateTimePick32",
                             "SysMonthCal32", "SysAnimate32", "SysIPAddress32", "SysPager", "SysLink", "RichEdit",
                             "RichEdit20A", "RichEdit20W", "RICHEDIT50W", "RICHEDIT60W"})
        EXPECT_NE(findWindowClass(name), nullptr) << name;
}

TEST(WindowClasses, RankingPutsTheClasssFamiliesFirstAndKeepsEachGroupsOrder)
{
    // The names of 0x0401 in a 16-bit header and the common controls'.
    const std::vector<std::string_view> names{"EM_SETSEL", "LB_ADDSTRING", "CB_LIMITTEXT", "BM_SETCHECK",
                                              "TB_ENABLEBUTTON", "TTM_ACTIVATE", "SB_SETTEXTA", "STM_GETICON"};
    // rankByClass returns indices into names, so they are turned back into names here. A null
    // windowClass passes a null class, for which the order must stay as given.
    const auto ranked = [&](const char* windowClass) {
        std::vector<std::string_view> order;
        for (const std::size_t i : rankByClass(names, windowClass ? findWindowClass(windowClass) : nullptr))
            order.push_back(names[i]);
        return order;
    };
    EXPECT_EQ(ranked(nullptr), names);
    EXPECT_EQ(ranked("toolbar").front(), "TB_ENABLEBUTTON");
    EXPECT_EQ(ranked("statusbar").front(), "SB_SETTEXTA");
    EXPECT_EQ(ranked("static").front(), "STM_GETICON");
    const std::vector<std::string_view> comboEx = ranked("ComboBoxEx32");
    EXPECT_EQ(comboEx.front(), "CB_LIMITTEXT");
    EXPECT_EQ(comboEx[1], "EM_SETSEL");  // then the others, in their order
    // Ranking only reorders: names outside the class's families are kept.
    EXPECT_EQ(comboEx.size(), names.size());
}
