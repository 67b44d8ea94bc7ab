#include "index/header_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/table/temp_files.h"

namespace {

namespace fs = std::filesystem;

class HeaderIndexTest : public ::testing::Test {
protected:
    void SetUp() override { dir = temp_files::makeTempDir("header-index"); }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& relative, const std::string& text)
    {
        std::ofstream(dir / relative, std::ios::binary) << text;
    }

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

    fs::path dir;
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

TEST_F(HeaderIndexTest, AGenericNameIsItsAnsiForm)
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
          "#define TB_GETBUTTONINFO __NAME_AW(TB_GETBUTTONINFO)\n");
    EXPECT_EQ(rows(index()), (std::vector<std::string>{"WM_USER=0400@windows.h:6", "TB_GETBUTTONINFOW=043F@windows.h:7",
                                                        "TB_GETBUTTONINFOA=0441@windows.h:8",
                                                        "TB_GETBUTTONINFO=0441@windows.h:9"}));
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
