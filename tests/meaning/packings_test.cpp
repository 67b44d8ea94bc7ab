// The packing table is data read by one decoder: these are the rules that
// make a row of it readable at all, checked over every row, and the list of
// decoded messages in the manual page checked against it.
#include "meaning/packings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "meaning/constant_sets.h"

namespace {

// Collects the name of each packing that some message refers to. An empty packing16 means that the
// message has no separate 16-bit packing, so it is left out rather than added as an empty name.
std::set<std::string_view> packingsUsed()
{
    std::set<std::string_view> used;
    for (const MessagePacking& m : messagePackings()) {
        used.insert(m.packing32);
        if (!m.packing16.empty())
            used.insert(m.packing16);
    }
    return used;
}

}  // namespace

// Checks each message row by itself, and that every packing it names has fields.
TEST(Packings, EveryMessageIsListedOnceWithANumberAndKnownPackings)
{
    std::set<std::string_view> names;
    for (const MessagePacking& m : messagePackings()) {
        EXPECT_TRUE(names.insert(m.name).second) << m.name << " listed twice";
        EXPECT_TRUE(m.number32 != noNumber || m.number16 != noNumber) << m.name;
        // Only the upper bound is checked, since either number may be noNumber.
        EXPECT_LE(m.number32, 0xFFFF) << m.name;
        EXPECT_LE(m.number16, 0xFFFF) << m.name;
        // An unknown packing name gives an empty list of fields, so a misspelt name is caught
        // here.
        EXPECT_FALSE(fieldsOf(m.packing32).empty()) << m.name << ": no packing " << m.packing32;
        if (!m.packing16.empty()) {
            EXPECT_FALSE(fieldsOf(m.packing16).empty()) << m.name << ": no packing " << m.packing16;
        }
        // Addresses are compared: the lookup must return the table's own row, not an equal one
        // elsewhere.
        EXPECT_EQ(findMessagePacking(m.name), &m);
    }
}

TEST(Packings, EachPackingIsOneRunOfRowsCoveringBothParametersInOrderWithoutOverlap)
{
    // Counts how often each packing starts in the table. Rows in the order A, A, B, A would give A
    // two runs, which means it is split.
    std::map<std::string_view, int> runs;
    std::string_view previous;
    for (const PackedField& f : packedFields()) {
        if (f.packing != previous)
            ++runs[f.packing];
        previous = f.packing;
    }
    const std::set<std::string_view> used = packingsUsed();
    for (const auto& [packing, count] : runs) {
        EXPECT_EQ(count, 1) << packing << " is split";
        EXPECT_TRUE(used.contains(packing)) << packing << " is used by no message";
        bool sawLParam = false;
        // The next free bit of each parameter, indexed by the enum's value, so wParam and lParam
        // must be 0 and 1 in some order.
        int nextBit[2] = {0, 0};
        std::set<Parameter> parameters;
        for (const PackedField& f : fieldsOf(packing)) {
            parameters.insert(f.parameter);
            if (f.parameter == Parameter::lParam)
                sawLParam = true;
            else
                EXPECT_FALSE(sawLParam) << packing << ": a wParam field after lParam's";
            const int p = static_cast<int>(f.parameter);
            // Fields 0-15 and 16-31 move the next bit from 0 to 16 to 32. A second field starting
            // at 17 would leave a gap, and one starting at 15 would overlap.
            EXPECT_EQ(f.first, nextBit[p]) << packing << " " << f.field << ": a gap or an overlap";
            EXPECT_TRUE(f.last == toTop || (f.last >= f.first && f.last < 64)) << packing << " " << f.field;
            // A field that runs to the top uses up all 64 bits, so a later one starting lower
            // fails as an overlap.
            nextBit[p] = f.last == toTop ? 64 : f.last + 1;
            EXPECT_FALSE(f.field.empty()) << packing;
            // These kinds print names from a constant set, so their detail must be the name of a
            // set that exists.
            const bool namedBySet = f.kind == FieldKind::flags || f.kind == FieldKind::flagsInPlace ||
                                    f.kind == FieldKind::code || f.kind == FieldKind::sysCommand;
            if (namedBySet) {
                EXPECT_NE(findConstantSet(f.detail), nullptr) << packing << " " << f.field << ": no set " << f.detail;
            }
            if (f.kind == FieldKind::handle || f.kind == FieldKind::pointer) {
                EXPECT_FALSE(f.detail.empty()) << packing << " " << f.field << ": what it points at";
            }
        }
        // A parameter with no rows at all would pass the bit checks unseen, so both must have
        // turned up.
        EXPECT_EQ(parameters.size(), 2u) << packing << " leaves a parameter out";
    }
}

// A 16-bit wParam is a WORD: a message of 16-bit Windows whose packing is
// shared with 32-bit Windows may have no wParam field above bit 15.
TEST(Packings, No16BitPackingHasAWParamFieldAboveBit15)
{
    for (const MessagePacking& m : messagePackings()) {
        if (m.number16 == noNumber)
            continue;
        // Without a 16-bit packing of its own, a message uses the 32-bit one. Unused fields above
        // bit 15 are let through.
        for (const PackedField& f : fieldsOf(m.packing16.empty() ? m.packing32 : m.packing16))
            EXPECT_FALSE(f.parameter == Parameter::wParam && f.first > 15 && f.kind != FieldKind::unused)
                << m.name << " " << f.field;
    }
}

TEST(Packings, EveryBuiltInConstantIsOfAKnownSet)
{
    for (const BuiltInConstant& c : builtInConstants())
        EXPECT_NE(findConstantSet(c.set), nullptr) << c.name;
}

// The messages whose packing 16-bit Windows had of its own.
TEST(Packings, The16BitPackingsThatDifferAreThere)
{
    for (const char* name : {"WM_COMMAND", "WM_ACTIVATE", "WM_HSCROLL", "WM_VSCROLL", "WM_MENUSELECT", "WM_MENUCHAR",
                             "WM_PARENTNOTIFY", "WM_CHARTOITEM", "WM_VKEYTOITEM", "WM_CTLCOLOR", "EM_SETSEL",
                             "WM_MDIACTIVATE", "WM_MDISETMENU", "WM_DDE_ACK", "WM_DDE_DATA", "WM_DDE_ADVISE",
                             "WM_DDE_POKE", "WM_DDE_EXECUTE"}) {
        const MessagePacking* m = findMessagePacking(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(m->number16, noNumber) << name;
        // Either the message has its own 16-bit packing, or it has no 32-bit number and its one
        // packing is already the 16-bit one.
        EXPECT_TRUE(!m->packing16.empty() || m->number32 == noNumber) << name;
    }
}

// The manual page's list of decoded messages is the table's: every name of
// it in the section, and no other.
TEST(Packings, TheManualPageListsEveryDecodedMessage)
{
    // The path comes from a macro that the build has to define.
    std::ifstream in(MSGSCOUT_MAN_PAGE);
    ASSERT_TRUE(in) << MSGSCOUT_MAN_PAGE;
    std::string line;
    bool inList = false;
    std::set<std::string> listed;
    while (std::getline(in, line)) {
        // The markers are roff comments, so they do not show in the formatted page. They must stay
        // in its source, or nothing is collected.
        if (line.starts_with(".\\\" decoded messages: begin"))
            inList = true;
        else if (line.starts_with(".\\\" decoded messages: end"))
            inList = false;
        else if (inList && !line.starts_with('.')) {
            // Lines starting with a dot are roff requests, not text, and are skipped.
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                // Strips the punctuation after a name: "WM_SIZE," becomes WM_SIZE.
                while (!word.empty() && (word.back() == ',' || word.back() == '.'))
                    word.pop_back();
                // Names only: the words around them are not listed.
                if (!word.empty() && word.find('_') != std::string::npos &&
                    word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos)
                    listed.insert(word);
            }
        }
    }
    std::set<std::string> table;
    std::string expected;
    for (const MessagePacking& m : messagePackings())
        table.insert(std::string(m.name));
    // Builds the list ready to paste into the page, with a comma after each name and a full stop
    // after the last. The comparison below uses sets, so the order in the page is not checked.
    for (const MessagePacking& m : messagePackings())
        expected += std::string(m.name) + (&m == &messagePackings().back() ? ".\n" : ",\n");
    EXPECT_EQ(listed, table) << "the list the manual page should hold, in table order:\n" << expected;
}
