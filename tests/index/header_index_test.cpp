#include "index/header_index.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class HeaderIndexTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& text) { temp.write(relative, text); }

    HeaderIndex index() { return buildHeaderIndex((dir / "windows.h").string(), {}); }

    static std::vector<std::string> rows(const HeaderIndex& index)
    {
        std::vector<std::string> r;
        for (const IndexedMessage& m : index.messages) {
            char number[8];
            std::snprintf(number, sizeof number, "%04X", m.number);
            r.push_back(m.name + "=" + number + "@" + fs::path(index.files[m.place.file]).filename().string() + ":" +
                        std::to_string(m.place.line));
        }
        return r;
    }

    test_support::TempDir temp{"header-index"};
    fs::path dir = temp.path();
};

TEST_F(HeaderIndexTest, EveryMessageOfEveryFamilyWithItsPlace)
{
    write("windows.h",
          "#include \"winuser.h\"\n"
          "#include \"commctrl.h\"\n");
    write("winuser.h",
          "#define WM_USER 0x0400\n"
          "#define WM_KEYFIRST 0x0100\n"
          "#define WM_KEYDOWN WM_KEYFIRST\n"
          "#define SB_LINEUP 0\n"
          "#define SB_HORZ 0\n"
          "#define LB_OKAY 0\n"
          "#define LB_ERR (-1)\n"
          "#define LB_ADDSTRING 0x0180\n"
          "#define EN_CHANGE 0x0300\n"
          "#define DM_COPY 2\n"
          "#define DM_IN_BUFFER DM_COPY\n"
          "#define DM_SETDEFID (WM_USER+1)\n"
          "#define WMSZ_LEFT 1\n");
    write("commctrl.h",
          "#define TB_ENABLEBUTTON (WM_USER + 1)\n"
          "#define MY_BASE (WM_USER + 0x10)\n"
          "#define TTM_ACTIVATE (MY_BASE - 0xF)\n"
          "#define LVM_FIRST 0x1000\n"
          "#define LVM_GETITEMA (LVM_FIRST + 5)\n"
          "#define TV_FIRST 0x1100\n"
          "#define TVM_EXPAND (TV_FIRST + 2)\n"
          "#define SB_SETTEXTA (WM_USER+1)\n"
          "#define HDM_BROKEN (HDM_FIRST + 1)\n"
          "#define TB_GETBUTTON __NAME_AW(TB_GETBUTTON)\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{
                                 "WM_USER=0400@winuser.h:1",
                                 "WM_KEYFIRST=0100@winuser.h:2",
                                 "WM_KEYDOWN=0100@winuser.h:3",
                                 "LB_ADDSTRING=0180@winuser.h:8",
                                 "DM_SETDEFID=0401@winuser.h:12",
                                 "TB_ENABLEBUTTON=0401@commctrl.h:1",
                                 "TTM_ACTIVATE=0401@commctrl.h:3",
                                 "LVM_GETITEMA=1005@commctrl.h:5",
                                 "TVM_EXPAND=1102@commctrl.h:7",
                                 "SB_SETTEXTA=0401@commctrl.h:8",
                             }));
}

TEST_F(HeaderIndexTest, AGenericNameHasTheNumbersOfBothBuilds)
{
    write("windows.h",
          "#ifdef UNICODE\n"
          "#define __NAME_AW(f) f##W\n"
          "#else\n"
          "#define __NAME_AW(f) f##A\n"
          "#endif\n"
          "#define WM_USER 0x0400\n"
          "#define TB_GETBUTTONINFOW (WM_USER + 63)\n"
          "#define TB_GETBUTTONINFOA (WM_USER + 65)\n"
          "#define TB_GETBUTTONINFO __NAME_AW(TB_GETBUTTONINFO)\n"
          "#define CreateWindow __NAME_AW(CreateWindow)\n");
    // The build in effect with every branch read (ANSI) first, then the other.
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_USER=0400@windows.h:6", "TB_GETBUTTONINFOW=043F@windows.h:7",
                                                        "TB_GETBUTTONINFOA=0441@windows.h:8",
                                                        "TB_GETBUTTONINFO=0441@windows.h:9",
                                                        "TB_GETBUTTONINFO=043F@windows.h:9"}));
}

TEST_F(HeaderIndexTest, AFallbackGivesWayToTheNamesOwnDefinition)
{
    write("windows.h", "#include \"winuser.h\"\n#include \"richedit.h\"\n");
    write("winuser.h", "#define WM_USER 0x0400\n#define EM_SCROLLCARET 0x00B7\n");
    write("richedit.h",
          "#ifndef EM_SCROLLCARET\n#define EM_SCROLLCARET (WM_USER + 49)\n#endif\n"
          "#ifndef EM_ONLYHERE\n#define EM_ONLYHERE (WM_USER + 50)\n#endif\n"
          "#ifndef WM_CONTEXTMENU\n#define WM_CONTEXTMENU 0x007B\n#endif\n");
    // Defined only as a fallback, even before its own definition: the fallback stays out.
    write("later.h", "#define WM_CONTEXTMENU 0x007B\n");
    write("windows.h", "#include \"winuser.h\"\n#include \"richedit.h\"\n#include \"later.h\"\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_USER=0400@winuser.h:1", "EM_SCROLLCARET=00B7@winuser.h:2",
                                                        "EM_ONLYHERE=0432@richedit.h:5",
                                                        "WM_CONTEXTMENU=007B@later.h:1"}));
}

TEST_F(HeaderIndexTest, ACHeadersPlaceBeforeTheResourceCompilers)
{
    write("windows.h",
          "#include \"winuser.rh\"\n#include \"WINUSER.H\"\n#include \"dde.RH\"\n#include \"richedit.h\"\n");
    write("winuser.rh",
          "#define WM_USER 0x0400\n#define WM_SIZE 0x0005\n#define WM_ONLYRH 0x0006\n#define WM_NOTIFY 0x004E\n"
          "#define EM_CHARFROMPOS 0x00D7\n");
    write("WINUSER.H", "#define WM_SIZE 0x0005\n");
    write("dde.RH", "#define WM_DDE_FIRST 0x03E0\n");
    // Wine's richedit.h: a fallback gives the .rh's definition no way, and
    // another number is another row.
    write("richedit.h",
          "#ifndef WM_NOTIFY\n#define WM_NOTIFY 0x004E\n#endif\n"
          "#ifndef EM_POSFROMCHAR\n#define EM_CHARFROMPOS (WM_USER + 39)\n#endif\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_USER=0400@winuser.rh:1", "WM_ONLYRH=0006@winuser.rh:3",
                                                        "WM_NOTIFY=004E@winuser.rh:4",
                                                        "EM_CHARFROMPOS=00D7@winuser.rh:5", "WM_SIZE=0005@WINUSER.H:1",
                                                        "WM_DDE_FIRST=03E0@dde.RH:1",
                                                        "EM_CHARFROMPOS=0427@richedit.h:5"}));
}

TEST_F(HeaderIndexTest, EveryNumericDefinitionWithItsConditions)
{
    write("windows.h",
          "#ifndef _WINDOWS_\n#define _WINDOWS_\n"
          "#define WM_USER 0x0400\n"
          "#ifndef NOUSER\n"
          "#define SIZE_MAXIMIZED 2\n"
          "#define SIZEFULLSCREEN SIZE_MAXIMIZED\n"
          "#define NM_FIRST (0U-0U)\n"
          "#define NM_CUSTOMDRAW (NM_FIRST-12)\n"
          "#if (_WIN32_WINNT >= 0x0500)\n"
          "#define MK_XBUTTON1 0x0020\n"
          "#endif\n"
          "#endif\n"
          "#define MAX_PATH 260\n"
          "#define MAX_PATH 260\n"
          "#define TEXT_A \"a\"\n"
          "#define FUNC(x) (x)\n"
          "#define GUID_X {1, 2}\n"
          "#endif\n");
    std::vector<std::string> all;
    const HeaderIndex i = index();
    for (const IndexedDefinition& d : i.definitions)
        all.push_back(d.name + "=" + std::to_string(d.value) + ":" + std::to_string(d.place.line) + " " + d.conditions);
    EXPECT_EQ(all, (std::vector<std::string>{
                       "WM_USER=1024:3 ", "SIZE_MAXIMIZED=2:5 !defined(NOUSER)", "SIZEFULLSCREEN=2:6 !defined(NOUSER)",
                       "NM_FIRST=0:7 !defined(NOUSER)", "NM_CUSTOMDRAW=-12:8 !defined(NOUSER)",
                       "MK_XBUTTON1=32:10 !defined(NOUSER) && (_WIN32_WINNT >= 0x0500)", "MAX_PATH=260:13 "}));
    ASSERT_EQ(i.messages.size(), 1u);
    EXPECT_EQ(i.messages[0].conditions, "");
}

TEST_F(HeaderIndexTest, AFamilyNameWithoutAValueIsToldWhy)
{
    write("windows.h",
          "#define WM_USER 0x0400\n"
          "#define HDM_TRANSLATEACCELERATOR CCM_TRANSLATEACCELERATOR\n"
          "#define CB_BYTEARRAY sizeof(BYTE)\n"
          "#define WM_LOOP WM_LOOP2\n"
          "#define WM_LOOP2 WM_LOOP\n"
          "#define WM_FLAG\n"
          "#define LB_MACRO(x) (x)\n");
    std::vector<std::string> why;
    for (const UnvaluedMessage& u : index().unvalued)
        why.push_back(u.name + ":" + std::to_string(u.place.line) + " " + u.why);
    EXPECT_EQ(why, (std::vector<std::string>{"HDM_TRANSLATEACCELERATOR:2 undefined name CCM_TRANSLATEACCELERATOR",
                                             "CB_BYTEARRAY:3 sizeof, an operator the evaluator does not take",
                                             "WM_LOOP:4 defined in terms of itself (through WM_LOOP)",
                                             "WM_LOOP2:5 defined in terms of itself (through WM_LOOP)",
                                             "WM_FLAG:6 empty"}));
}

// The reading keeps the body of a macro with parameters only where it has a
// ##: the pasting forms must still paste, whatever their spacing, and a name
// used through any other macro with parameters must stay without a value.
TEST_F(HeaderIndexTest, OnlyAMacroThatPastesLeadsToAName)
{
    write("windows.h",
          "#define WM_USER 0x0400\n"
          "#define SPACED_AW( f )  f ## A\n"
          "#define CALL(x) ((x) + 1)\n"
          "#define TWO(a, b) a##b\n"
          "#define TB_SETA (WM_USER + 1)\n"
          "#define TB_SET SPACED_AW(TB_SET)\n"
          "#define TB_CALLED CALL(TB_SETA)\n"
          "#define TB_TWO TWO(TB_SET, A)\n");
    const HeaderIndex i = index();
    EXPECT_EQ(rows(i), (std::vector<std::string>{"WM_USER=0400@windows.h:1", "TB_SETA=0401@windows.h:5",
                                                 "TB_SET=0401@windows.h:6"}));
    // TB_CALLED and TB_TWO are valued as uses of macros with parameters,
    // which -v does not list.
    EXPECT_TRUE(i.unvalued.empty());
}

TEST_F(HeaderIndexTest, TheNewFamiliesTakeTheirMessagesOnly)
{
    write("windows.h",
          "#define WM_USER 0x0400\n"
          // mmsystem.h: the block 0x03A0-0x03DF, both ends; the mapping modes stay out.
          "#define MM_JOY1MOVE 0x3A0\n#define MM_LASTBLOCK 0x3DF\n#define MM_PASTBLOCK 0x3E0\n"
          "#define MM_TEXT 1\n#define MM_PRIVATE 0x0400\n"
          // shellapi.h, penwin.h, wfext.h: from WM_USER; winddi.h's font flags stay out.
          "#define NCM_GETADDRESS (WM_USER+1)\n"
          "#define IE_MSGFIRST (WM_USER+150)\n#define IE_GETINK (IE_MSGFIRST+0)\n#define IE_PLAIN 0x0500\n"
          "#define FM_GETFOCUS (WM_USER + 0x0200)\n#define FM_INFO_32BPP 0x00000400\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_USER=0400@windows.h:1", "MM_JOY1MOVE=03A0@windows.h:2",
                                                        "MM_LASTBLOCK=03DF@windows.h:3", "NCM_GETADDRESS=0401@windows.h:7",
                                                        "IE_GETINK=0496@windows.h:9", "FM_GETFOCUS=0600@windows.h:11"}));
}

TEST_F(HeaderIndexTest, APairInSeveralBranchesOnceAtItsFirstDefinition)
{
    write("windows.h",
          "#if (WINVER >= 0x0400)\n"
          "#define WM_MOUSELAST 0x020A\n"
          "#else\n"
          "#define WM_MOUSELAST 0x0209\n"
          "#endif\n"
          "#ifdef STRICT\n"
          "#define WM_MOUSELAST 0x020A\n"
          "#endif\n"
          "#define WM_NOVALUE\n"
          "#define WM_TOOBIG 0x10000\n"
          "#define WM_LOOP WM_LOOP2\n"
          "#define WM_LOOP2 WM_LOOP\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_MOUSELAST=020A@windows.h:2", "WM_MOUSELAST=0209@windows.h:4"}));
}

TEST_F(HeaderIndexTest, SixteenBitControlMessagesCountFromWmUser)
{
    write("windows.h",
          "#define WM_USER 0x0400\n"
          "#define EM_GETSEL (WM_USER+0)\n"
          "#define EM_SETSEL (WM_USER+1)\n"
          "#define LB_ADDSTRING (WM_USER+1)\n"
          "#define CB_ADDSTRING (WM_USER+3)\n"
          "#define LB_MSGMAX (WM_USER+40)\n");
    const HeaderIndex i = index();
    std::vector<std::string> names;
    for (const IndexedMessage* m : messagesNumbered(i, 0x0401))
        names.push_back(m->name);
    EXPECT_EQ(names, (std::vector<std::string>{"EM_SETSEL", "LB_ADDSTRING"}));
}

// The rows are made block by block on threads: across many blocks, every
// kind of row keeps the order of the definitions, as one thread gives it.
TEST_F(HeaderIndexTest, RowsOfManyBlocksInTheOrderOfTheirDefinitions)
{
    std::string text = "#define WM_USER 0x0400\n";
    std::vector<std::string> messages = {"WM_USER=0400@windows.h:1"};
    for (int i = 0; i < 30'000; ++i) {
        const std::string n = std::to_string(i);
        const int line = 2 + 3 * i;
        text += "#define WM_R" + n + " (WM_USER+" + std::to_string(i % 0x300) + ")\n";  // a message
        text += "#define FIELD" + n + " " + n + "\n";                                     // a definition only
        text += "#define TB_U" + n + " (CCM_NONE" + n + "+1)\n";                           // an unvalued name
        char number[8];
        std::snprintf(number, sizeof number, "%04X", 0x400 + i % 0x300);
        messages.push_back("WM_R" + n + "=" + number + "@windows.h:" + std::to_string(line));
    }
    write("windows.h", text);
    const HeaderIndex i = index();
    EXPECT_EQ(rows(i), messages);
    ASSERT_EQ(i.definitions.size(), 1u + 2 * 30'000u);
    for (std::size_t k = 1; k < i.definitions.size(); ++k)
        ASSERT_LT(i.definitions[k - 1].place.line, i.definitions[k].place.line) << k;
    EXPECT_EQ(i.definitions[2].name, "FIELD0");
    EXPECT_EQ(i.definitions.back().name, "FIELD29999");
    ASSERT_EQ(i.unvalued.size(), 30'000u);
    for (std::size_t k = 0; k < i.unvalued.size(); ++k) {
        ASSERT_EQ(i.unvalued[k].name, "TB_U" + std::to_string(k));
        ASSERT_EQ(i.unvalued[k].why, "undefined name CCM_NONE" + std::to_string(k));
    }
}

// This thread run on one of the processors it may use till the end of the
// scope, so that the index's steps run on one thread (they take as many as
// there are processors to use).
class OnOneProcessor {
public:
    OnOneProcessor()
    {
        if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &saved_)) {
                CPU_SET(c, &one);
                break;
            }
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneProcessor()
    {
        if (pinned_)
            ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// Every row of an index, its place and conditions included, in order.
std::vector<std::string> allRows(const HeaderIndex& index)
{
    std::vector<std::string> all;
    const auto at = [&](const Place& p) {
        return "@" + fs::path(index.files[p.file]).filename().string() + ":" + std::to_string(p.line);
    };
    for (const IndexedMessage& m : index.messages)
        all.push_back("M " + m.name + "=" + std::to_string(m.number) + at(m.place) + " " + m.conditions);
    for (const IndexedDefinition& d : index.definitions)
        all.push_back("D " + d.name + "=" + std::to_string(d.value) + at(d.place) + " " + d.conditions);
    for (const UnvaluedMessage& u : index.unvalued)
        all.push_back("U " + u.name + at(u.place) + " " + u.why);
    return all;
}

// What the other definitions of a name say (listed or passed over, which
// numbers are already another's row) is found a range of names at a time,
// and the rows of a definition alone of its name apart from the rest: over
// many blocks of definitions and many ranges of names, names defined in
// every header (the same number, others, fallbacks, resource-compiler
// copies, generic names of up to nine numbers, messages by reference), the
// rows are those one thread makes, in the same order.
TEST_F(HeaderIndexTest, RowsOfNamesDefinedAcrossTheTreeAsOneThreadMakesThem)
{
    std::string top = "#define WM_USER 0x0400\n";
    // A generic name of nine numbers: its macro in nine branches.
    for (const char suffix : std::string("ABCDEFGHI"))
        top += std::string("#ifdef BUILD_") + suffix + "\n#define NAME_OF(f) f##" + suffix + "\n#endif\n";
    for (const char suffix : std::string("XYZ"))  // and one of three
        top += std::string("#ifdef BUILD_") + suffix + "\n#define TRIO_OF(f) f##" + suffix + "\n#endif\n";
    const std::vector<std::string> headers = {"one.h", "two.h", "three.rh", "four.h"};
    for (const std::string& h : headers)
        top += "#include \"" + h + "\"\n";
    write("windows.h", top);
    for (std::size_t h = 0; h < headers.size(); ++h) {
        std::string text;
        for (int i = 0; i < 6'000; ++i) {
            const std::string n = std::to_string(i);
            const std::string v = std::to_string(i % 40);
            text += "#define ALONE" + std::to_string(h) + "_" + n + " " + n + "\n";  // of this header only
            text += "#define SHARED" + n + " " + (i % 3 == 0 ? v : std::to_string(h + i)) + "\n";
            if (i % 5 == 0)
                text += "#ifndef FALLBACK" + n + "\n#define FALLBACK" + n + " " + v + "\n#endif\n";
            if (i % 5 == 0 && h == 3)
                text += "#define FALLBACK" + n + " " + std::to_string(i % 7) + "\n";
            if (i % 4 == 0)
                text += "#define TB_M" + n + " (WM_USER+" + std::to_string((i + static_cast<int>(h)) % 60) + ")\n";
            if (i % 50 == 0) {
                for (const char suffix : std::string("ABCDEFGHI"))
                    text += "#define GEN" + n + suffix + " (WM_USER+" + std::to_string(suffix - 'A' + (i + h) % 3) + ")\n";
                text += "#define TB_GEN" + n + " NAME_OF(GEN" + n + ")\n";
                text += "#define GEN" + n + " NAME_OF(GEN" + n + ")\n";
            }
            if (i % 97 == 0)
                text += "#define TB_NONE" + n + " (CCM_NONE" + n + "+1)\n";
            if (i % 10 == 0) {  // a generic name of no family: X 0 or 1, Y 5, Z 10 + the header
                text += "#define PART" + n + "X " + std::to_string(h % 2) + "\n#define PART" + n + "Y 5\n";
                text += "#define PART" + n + "Z " + std::to_string(10 + h) + "\n";
                text += "#define TRIO" + n + " TRIO_OF(PART" + n + ")\n";
            }
        }
        write(headers[h], text);
    }
    const std::string root = (dir / "windows.h").string();
    const HeaderIndex many = buildHeaderIndex(root, {});
    HeaderIndex one;
    {
        const OnOneProcessor pinned;
        if (!pinned.pinned())
            GTEST_SKIP() << "no processor to pin to";
        one = buildHeaderIndex(root, {});
    }
    ASSERT_GT(many.definitions.size(), 40'000u);  // many blocks of rows
    EXPECT_EQ(allRows(many), allRows(one));
    // What the rows say across the tree, beside the one thread's agreeing.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(many.definitions.begin(), many.definitions.end(),
                             [&](const IndexedDefinition& d) { return d.name.starts_with(prefix); });
    };
    // SHARED: one row for the number all share, four for the others.
    EXPECT_EQ(count("SHARED"), 2'000 + 4'000 * 4);
    // The generic name of three numbers: 0, 5, 10 in one.h, then 1 and 11
    // in two.h, three.rh's copy passed over (0 and 5 are the C headers'),
    // then 13 in four.h.
    EXPECT_EQ(count("TRIO"), 600 * 6);
    // A fallback gives way to four.h's own; the others' numbers are never rows.
    std::size_t fallbacks = 0;
    for (const IndexedDefinition& d : many.definitions)
        if (d.name.starts_with("FALLBACK")) {
            ++fallbacks;
            EXPECT_EQ(fs::path(many.files[d.place.file]).filename(), "four.h") << d.name;
        }
    EXPECT_EQ(fallbacks, 1'200u);
    // A generic name: nine numbers in each header, a message row for each
    // number at its first definition that lists it; three.rh's copy is
    // passed over, the C headers sharing its numbers.
    std::size_t generic = 0;
    for (const IndexedMessage& m : many.messages)
        generic += m.name == "TB_GEN0";
    EXPECT_EQ(generic, 10u);  // WM_USER + 0 to 9
    EXPECT_EQ(many.unvalued.size(), 4u * 62);
}

// A cold build encodes its kept index from rows that are views into the
// tree's kept text, held by the index once the tree is gone: the bytes must
// be those of the index with its own copies of every text, across many
// blocks of rows, conditions, generic names of two numbers and reasons.
TEST_F(HeaderIndexTest, TheViewsOfATreeEncodeAsItsIndexWithItsOwnTextsDoes)
{
    std::string text = "#define WM_USER 0x0400\n#define LVM_FIRST 0x1000\n";
    for (int i = 0; i < 12'000; ++i) {
        const std::string n = std::to_string(i);
        text += "#ifdef UNICODE_" + std::to_string(i % 7) + "\n";
        text += "#define LVM_GET" + n + "A (LVM_FIRST+" + std::to_string(i % 50) + ")\n";
        text += "#define LVM_GET" + n + "W (LVM_FIRST+" + std::to_string(100 + i % 50) + ")\n";
        text += "#define LVM_GET" + n + " __MINGW_NAME_AW(LVM_GET" + n + ")\n";  // generic: both numbers
        text += "#else\n#define FIELD" + n + " (" + n + "<<1)\n#endif\n";
        text += "#define TB_U" + n + " (CCM_NONE" + n + "+1)\n";
    }
    text += "#ifdef UNICODE\n#define __MINGW_NAME_AW(func) func##W\n#else\n#define __MINGW_NAME_AW(func) func##A\n#endif\n";
    write("windows.h", text);
    const std::string root = (dir / "windows.h").string();
    StoredIndexViews views{"key", {}, indexHeaderTreeViews(readHeaderTree(root, {})), KeptTable{"windows.h", {{1, "WM_A"}}}};
    const StoredIndex copied{"key", {}, indexHeaderTree(readHeaderTree(root, {})), KeptTable{"windows.h", {{1, "WM_A"}}}};
    ASSERT_GT(copied.index.definitions.size(), 30'000u);
    ASSERT_EQ(copied.index.unvalued.size(), 12'000u);
    EXPECT_EQ(copied.index.definitions[3].conditions, "defined(UNICODE_0)");
    EXPECT_EQ(std::count_if(copied.index.messages.begin(), copied.index.messages.end(),
                            [](const IndexedMessage& m) { return m.name == "LVM_GET0"; }),
              2);
    EXPECT_EQ(views.index.messages.size(), copied.index.messages.size());
    // The encoding's parts follow the runs the rows were made in; runs that
    // do not add up to the rows are counted afresh: the same bytes.
    ASSERT_GT(views.index.definitionRuns.size(), 1u);
    const IndexBytes bytes = encodeIndexBytes(views);
    views.index.definitionRuns.pop_back();
    EXPECT_EQ(encodeIndexBytes(views).view(), bytes.view());
    views = {};  // the bytes are the index's own
    EXPECT_EQ(bytes.view(), encodeIndex(copied));
    EXPECT_TRUE(sameStoredIndex(decodeIndex(bytes.view()), copied));
}

TEST_F(HeaderIndexTest, ATenThousandDeepAliasChainAcrossTheTree)
{
    std::string text = "#define WM_USER 0x0400\n#define WM_A0 (WM_USER+1)\n";
    for (int i = 1; i <= 10000; ++i)
        text += "#define WM_A" + std::to_string(i) + " WM_A" + std::to_string(i - 1) + "\n";
    write("windows.h", text);
    const HeaderIndex i = index();
    ASSERT_EQ(i.messages.size(), 10002u);
    EXPECT_EQ(i.messages.back().name, "WM_A10000");
    EXPECT_EQ(i.messages.back().number, 0x0401);
}

}  // namespace
