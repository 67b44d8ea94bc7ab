/*
 * Maps a window class, given by its registered name or an alias, to prefixes of message and
 * notification names, and uses these to put the likelier names of a number first. A constant table
 * holds the rows; findWindowClass picks one, classUsesName tests a name against its prefixes, and
 * rankByClass applies that test to a list. Aliases and families are plain strings split at spaces
 * on every call, so a new class needs just a row and a larger array size.
 */
#include "meaning/window_classes.h"

#include <array>

#include "meaning/words.h"

namespace {

// The system classes, the common controls and the rich edit controls of every
// version. A family is a prefix of names: the class's messages and the
// notification codes it sends (NM_ for every common control that sends
// WM_NOTIFY). MDIClient's messages are WM_ names of their own. A class's
// own name in any case needs no alias ("button", "richedit").
constexpr std::array<WindowClass, 33> classes{{
    // name                 aliases                                   families
    {"Button",              "",                                       "BM_ BN_ BCM_ BCN_"},
    {"Edit",                "",                                       "EM_ EN_"},
    {"ListBox",             "",                                       "LB_ LBN_"},
    {"ComboBox",            "combo",                                  "CB_ CBN_"},
    {"ComboLBox",           "",                                       "LB_ LBN_"},
    {"Static",              "",                                       "STM_ STN_"},
    {"ScrollBar",           "",                                       "SBM_"},
    {"#32770",              "dialog propertysheet",                   "DM_ PSM_ PSN_"},
    {"MDIClient",           "mdi",                                    "WM_MDI"},
    {"ToolbarWindow32",     "toolbar",                                "TB_ TBN_ NM_ CCM_"},
    {"tooltips_class32",    "tooltips tooltip",                       "TTM_ TTN_ NM_"},
    {"msctls_statusbar32",  "statusbar status",                       "SB_ SBN_ NM_ CCM_"},
    {"msctls_progress32",   "progress progressbar",                   "PBM_ CCM_"},
    {"msctls_trackbar32",   "trackbar slider",                        "TBM_ TRBN_ NM_ CCM_"},
    {"msctls_updown32",     "updown spin",                            "UDM_ UDN_ NM_ CCM_"},
    {"msctls_hotkey32",     "hotkey",                                 "HKM_"},
    {"SysListView32",       "listview",                               "LVM_ LVN_ NM_ CCM_"},
    {"SysTreeView32",       "treeview",                               "TVM_ TVN_ NM_ CCM_"},
    {"SysHeader32",         "header",                                 "HDM_ HDN_ NM_ CCM_"},
    {"SysTabControl32",     "tabcontrol tab",                         "TCM_ TCN_ NM_ CCM_"},
    {"ReBarWindow32",       "rebar",                                  "RB_ RBN_ NM_ CCM_"},
    {"ComboBoxEx32",        "comboboxex",                             "CBEM_ CBEN_ CB_ CBN_ NM_ CCM_"},
    {"SysDateTimePick32",   "datetimepicker datetime",                "DTM_ DTN_ NM_"},
    {"SysMonthCal32",       "monthcalendar monthcal",                 "MCM_ MCN_ NM_"},
    {"SysAnimate32",        "animate animation",                      "ACM_ ACN_"},
    {"SysIPAddress32",      "ipaddress",                              "IPM_ IPN_ NM_"},
    {"SysPager",            "pager",                                  "PGM_ PGN_ NM_ CCM_"},
    {"SysLink",             "link",                                   "LM_ NM_"},
    {"RichEdit",            "richedit1",                              "EM_ EN_"},
    {"RichEdit20A",         "richedit2 richedit20",                   "EM_ EN_"},
    {"RichEdit20W",         "",                                       "EM_ EN_"},
    {"RICHEDIT50W",         "richedit4 richedit41 richedit50 msftedit","EM_ EN_"},
    {"RICHEDIT60W",         "richedit6 richedit60",                   "EM_ EN_"},
}};

}  // namespace

// The table has static storage, so this span, like the pointers from findWindowClass, stays valid
// for the whole run.
std::span<const WindowClass> windowClasses() { return classes; }

// Rows are tried in table order and the first match wins, so an alias repeated in a later row
// would not be reached.
const WindowClass* findWindowClass(std::string_view name)
{
    for (const WindowClass& c : classes) {
        if (equalIgnoringCase(c.name, name))
            return &c;
        bool found = false;
        // forEachWord cannot be stopped early, so |= keeps a match that later words would
        // overwrite: with a plain =, "trackbar" would match and then be lost at "slider".
        forEachWord(c.aliases, [&](std::string_view alias) { found |= equalIgnoringCase(alias, name); });
        if (found)
            return &c;
    }
    return nullptr;
}

// The comparison heeds case, unlike that of class names. A prefix's closing underscore matters:
// TB_ does not take in TBM_ names, while WM_MDI, without one, covers WM_MDICREATE.
bool classUsesName(const WindowClass& windowClass, std::string_view name)
{
    bool uses = false;
    forEachWord(windowClass.families, [&](std::string_view prefix) { uses |= name.starts_with(prefix); });
    return uses;
}

// Returns positions in names, not the names themselves. With the Edit class, TTM_ACTIVATE,
// EM_UNDO, TB_ENABLEBUTTON come out as 1, 0, 2.
std::vector<std::size_t> rankByClass(std::span<const std::string_view> names, const WindowClass* windowClass)
{
    std::vector<std::size_t> order;
    order.reserve(names.size());
    // Pass 0 takes the names in the class's families and pass 1 the rest, so each position is
    // pushed exactly once. Without a class, first is false throughout: pass 0 adds nothing and
    // pass 1 adds everything in the given order.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool first = windowClass != nullptr && classUsesName(*windowClass, names[i]);
            if (first == (pass == 0))
                order.push_back(i);
        }
    return order;
}
