// Window classes and the families of names they use: which of the fifteen
// names of 0x0401 an Edit control means, which notification codes a list view
// sends. Classes are matched ignoring case, by their registered names or by
// the everyday names programmers use for them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

struct WindowClass {
    std::string_view name;      // as registered: "SysListView32"
    std::string_view aliases;   // everyday names, separated by spaces: "listview"
    std::string_view families;  // message and notification prefixes, separated by spaces: "LVM_ LVN_ NM_"
};

// Every known class, in the order --class help lists them.
std::span<const WindowClass> windowClasses();

// The class named name (registered name or alias, any case), or null.
const WindowClass* findWindowClass(std::string_view name);

// Whether name belongs to one of the class's families (it starts with one of
// its prefixes).
bool classUsesName(const WindowClass& windowClass, std::string_view name);

// The order in which to give a number's names: those of the class's families
// first, then the others, each group in the order given. Without a class, the
// order given.
std::vector<std::size_t> rankByClass(std::span<const std::string_view> names, const WindowClass* windowClass);
