// The built msgscout's questions about what a message means (-N, -x, --class,
// names as operands), on a small tree of our own, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The order of these lines matters: expected rows quote positions such as windows.h:9 for
// EN_CHANGE, so a line added above it moves the later numbers. LBN_SELCHANGE and CBN_SELCHANGE
// share the value 1 so that a window class has something to choose between.
const char windowsH[] =
    "#define WM_SIZE 0x0005\n"
    "#define WM_NOTIFY 0x004E\n"
    "#define WM_COMMAND 0x0111\n"
    "#define WM_USER 0x0400\n"
    "#define SIZE_RESTORED 0\n"
    "#define SIZE_MAXIMIZED 2\n"
    "#define EM_GETSEL 0x00B0\n"
    "#define EM_SETSEL 0x00B1\n"
    "#define EN_CHANGE 0x0300\n"
    "#define LBN_SELCHANGE 1\n"
    "#define CBN_SELCHANGE 1\n"
    "#include \"commctrl.h\"\n";

// 0U-0U is an unsigned zero, so NM_FIRST-12 wraps to 0xFFFFFFF4, the 32-bit form of -12. The two
// LVM_GETITEM values come to 0x1005 and 0x104B (75 is 0x4B), and the last two lines both come to
// 0x0401, using WM_USER from windows.h.
const char commctrlH[] =
    "#define NM_FIRST (0U-0U)\n"
    "#define NM_CUSTOMDRAW (NM_FIRST-12)\n"
    "#define LVM_FIRST 0x1000\n"
    "#define LVM_GETITEMA (LVM_FIRST+5)\n"
    "#define LVM_GETITEMW (LVM_FIRST+75)\n"
    "#define TB_ENABLEBUTTON (WM_USER+1)\n"
    "#define TTM_ACTIVATE (WM_USER+1)\n";

// Every test starts from a fresh temporary directory that already holds both headers; one that
// needs other text writes the same name again before its run.
class MsgscoutMeaning : public testing::Test {
protected:
    void SetUp() override
    {
        write("windows.h", windowsH);
        write("commctrl.h", commctrlH);
    }

    void write(const fs::path& relative, const std::string& bytes) { temp.write(relative, bytes); }

    // An empty where means the test's own directory. INCLUDE is not among the variables given, so
    // the headers have to come from the directory the program runs in; HOME and the cache point
    // into the temporary tree.
    ProgramRun run(const std::vector<std::string>& args, const fs::path& where = {})
    {
        ProgramSetting setting;
        setting.directory = where.empty() ? dir : where;
        setting.environment = withSanitizerSettings(
            {"PATH=/usr/bin:/bin", "HOME=" + dir.string(), "XDG_CACHE_HOME=" + (dir / "cache").string(), "LC_ALL=C"});
        return runProgram(MSGSCOUT_EXE, args, setting);
    }

    test_support::TempDir temp{"meaning"};
    // Members are initialised in the order they are declared, so temp has to stay above dir, which
    // takes its path.
    fs::path dir = temp.path();
};

struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;  // a part of standard error; empty: nothing there
    int status;
};

void check(const Case& c, const ProgramRun& r)
{
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    // An empty part needs a branch of its own: find with an empty string succeeds at position 0 in
    // any text, so it would let unexpected messages through.
    if (c.err.empty())
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << testing::PrintToString(c.args) << ": " << r.err;
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
}

// The fields are the name, the code as 32-bit hexadecimal, the same code signed, the message that
// carries it and where it is defined. Four spellings of the code must all give this one row.
const std::string customDraw = "NM_CUSTOMDRAW\t0xfffffff4\t-12\tWM_NOTIFY\tcommctrl.h:2\n";

}  // namespace

TEST_F(MsgscoutMeaning, EveryFormOfACodeNamesItsNotificationAndBadCodesSayWhy)
{
    // -12 is 4294967284 without a sign (4294967296 - 12) and FFF4 in 16 bits, so the first four
    // cases ask for one code. The -- keeps -12 from being parsed as options. 100000000 is 2^32 and
    // -2147483649 is one below the lowest signed 32-bit value, the first numbers out of range on
    // each side. 5 is WM_SIZE, yet -N finds nothing for it.
    const Case cases[] = {
        {{"-N", "FFFFFFF4"}, customDraw, "", 0},
        {{"-N", "-d", "--", "-12"}, customDraw, "", 0},
        {{"-N", "-d", "4294967284"}, customDraw, "", 0},
        {{"-N", "FFF4"}, customDraw, "", 0},
        {{"--notification", "0x300", "1"},
         "EN_CHANGE\t0x0300\t768\tWM_COMMAND\twindows.h:9\n"
         "LBN_SELCHANGE\t0x0001\t1\tWM_COMMAND\twindows.h:10\n"
         "CBN_SELCHANGE\t0x0001\t1\tWM_COMMAND\twindows.h:11\n",
         "", 0},
        {{"-c", "combobox", "-N", "1"},
         "CBN_SELCHANGE\t0x0001\t1\tWM_COMMAND\twindows.h:11\nLBN_SELCHANGE\t0x0001\t1\tWM_COMMAND\twindows.h:10\n", "", 0},
        {{"-N", "7777"}, "", "msgscout: 0x00007777: no notification code has that number\n", 1},
        {{"-N", "zz"}, "", "msgscout: 'zz': Invalid notification code. 'z' is not a hexadecimal digit", 2},
        {{"-N", "100000000"}, "", "above 32 bits", 2},
        {{"-N", "-d", "--", "-2147483649"}, "", "below 32 bits", 2},
        // Codes are never messages, and messages never codes.
        {{"NM_CUSTOMDRAW"}, "", "'NM_CUSTOMDRAW': Message Not Found!", 1},
        {{"-N", "5"}, "", "no notification code has that number", 1},
    };
    for (const Case& c : cases)
        check(c, run(c.args));
}

TEST_F(MsgscoutMeaning, NamesAreOperandsOfEveryFamilyInAnyCase)
{
    // A name prints in the header's spelling whatever its case. With -a, one name of 0x0401 brings
    // the other too, and -c moves the class's own name to the front without dropping the rest. EM
    // has no underscore, so E is read as 0x000E, which the headers do not define: hence a note
    // about M and status 1.
    const Case cases[] = {
        {{"EM_GETSEL", "wm_size", "5"}, "EM_GETSEL\t0x00b0\nWM_SIZE\t0x0005\nWM_SIZE\t0x0005\n", "", 0},
        {{"LVM_GETITEMA"}, "LVM_GETITEMA\t0x1005\n", "", 0},
        {{"-a", "TTM_ACTIVATE"},
         "TB_ENABLEBUTTON\t0x0401\tcommctrl.h:6\nTTM_ACTIVATE\t0x0401\tcommctrl.h:7\n", "", 0},
        {{"-c", "tooltips", "-a", "401"},
         "TTM_ACTIVATE\t0x0401\tcommctrl.h:7\nTB_ENABLEBUTTON\t0x0401\tcommctrl.h:6\n", "", 0},
        {{"NO_SUCH_NAME"}, "", "'NO_SUCH_NAME': Message Not Found! (no message has that name; -n NO_SUCH_NAME", 1},
        // Without an underscore an operand is a number as ever.
        {{"zz"}, "", "'zz': Invalid Message Id.", 2},
        {{"EM"}, "", "msgscout: 'EM': read 'E' and ignored 'M'", 1},
    };
    for (const Case& c : cases)
        check(c, run(c.args));
}

TEST_F(MsgscoutMeaning, DecodedRowsForEachTripleAndTheBadOnesSayWhy)
{
    // Parameters split by halves: 01E00280 gives 0x0280 = 640 and 0x01E0 = 480, and 03000065 gives
    // id 0x65 = 101 and code 0x0300. Under --win16 the code sits in lParam instead: 16777780 is
    // 0x01000234, so control 0x0234 and code 0x0100. A known message with no decoding is still
    // status 0, an unknown one 1, an operand that cannot be read 2.
    const Case cases[] = {
        {{"-x", "WM_SIZE", "2", "01E00280"},
         "WM_SIZE\t0x0005\tnames: headers\n"
         "wParam\t0-31\ttype\t0x00000002\tSIZE_MAXIMIZED\n"
         "lParam\t0-15\twidth\t640\t0x0280\n"
         "lParam\t16-31\theight\t480\t0x01e0\n",
         "", 0},
        // Two triples; MK_ is not in the tree, so its names are built in.
        {{"-x", "111", "03000065", "1234", "0x200", "1", "0"},
         "WM_COMMAND\t0x0111\tnames: headers\n"
         "wParam\t0-15\tid\t0x0065\t101\n"
         "wParam\t16-31\tcode\t0x0300\tEN_CHANGE\n"
         "lParam\t0-31\tcontrol\t0x00001234\tHWND\n"
         "WM_MOUSEMOVE\t0x0200\tnames: built-in\n"
         "wParam\t0-31\tkeys\t0x00000001\tMK_LBUTTON\n"
         "lParam\t0-15\tx\t0\t0x0000\n"
         "lParam\t16-31\ty\t0\t0x0000\n",
         "", 0},
        {{"-c", "listbox", "-x", "111", "00010065", "1234"},
         "WM_COMMAND\t0x0111\tnames: headers\n"
         "wParam\t0-15\tid\t0x0065\t101\n"
         "wParam\t16-31\tcode\t0x0001\tLBN_SELCHANGE\n"
         "lParam\t0-31\tcontrol\t0x00001234\tHWND\n",
         "", 0},
        {{"--win16", "-x", "-d", "273", "101", "16777780"},
         "WM_COMMAND\t0x0111\tnames: headers\n"
         "wParam\t0-15\tid\t0x0065\t101\n"
         "lParam\t0-15\tcontrol\t0x0234\tHWND\n"
         "lParam\t16-31\tcode\t0x0100\tno name\n",
         "", 0},
        // A message with no packing: its names, and a word that they are not decoded.
        {{"-x", "WM_USER", "0", "0"}, "WM_USER\t0x0400\n", "msgscout: WM_USER (0x0400): its parameters are not decoded\n", 0},
        {{"-x", "7777", "0", "0"}, "", "msgscout: 0x7777: Message Not Found! (WM_USER+0x7377", 1},
        {{"-x", "NO_SUCH", "0", "0"}, "", "'NO_SUCH': Message Not Found!", 1},
        {{"-x", "5", "zz", "0"}, "", "msgscout: 'zz': Invalid WPARAM. 'z' is not a hexadecimal digit", 2},
        {{"-x", "5", "0", "1O"}, "", "msgscout: '1O': Invalid LPARAM. 'O' is not a hexadecimal digit", 2},
        {{"-x", "10000", "0", "0"}, "", "msgscout: '10000': Invalid Message Id. Above FFFF", 2},
        {{"-x", "5", "10000000000000000", "0"}, "", "above 64 bits", 2},
        {{"--win16", "-x", "5", "10000", "0"}, "", "Invalid WPARAM. above 16 bits", 2},
        {{"-x", "5", "0"}, "", "--decode takes its operands in threes", 2},
        {{"-x", "-c", "nosuch", "5", "0", "0"}, "", "unknown window class 'nosuch'", 2},
        {{"-c", "edit", "5"}, "", "--class goes with --all, --notification, --decode or --annotate", 2},
        {{"--win16", "-a", "5"}, "", "--win16 goes with --decode", 2},
    };
    for (const Case& c : cases)
        check(c, run(c.args));
}

TEST_F(MsgscoutMeaning, ANameWithSeveralNumbersIsDecodedForEach)
{
    // The name now has two values, LVM_GETITEMA outside the condition and LVM_GETITEMW inside it,
    // and neither header defines UNICODE, so both must be answered. The std::string is needed
    // because two character pointers cannot be added.
    write("commctrl.h", std::string(commctrlH) + "#define LVM_GETITEM LVM_GETITEMA\n"
                                                  "#ifdef UNICODE\n#define LVM_GETITEM LVM_GETITEMW\n#endif\n");
    const ProgramRun r = run({"-x", "LVM_GETITEM", "0", "0012FA30"});
    EXPECT_EQ(r.out,
              "LVM_GETITEM\t0x1005\tdecoded as LVM_GETITEMA; names: headers\n"
              "wParam\t0-31\tunused\t0x00000000\tunused\n"
              "lParam\t0-31\titem\t0x0012fa30\tpointer to LVITEM\n"
              "LVM_GETITEM\t0x104b\tdecoded as LVM_GETITEMW; names: headers\n"
              "wParam\t0-31\tunused\t0x00000000\tunused\n"
              "lParam\t0-31\titem\t0x0012fa30\tpointer to LVITEM\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutMeaning, TheClassesAreListed)
{
    const ProgramRun r = run({"--class", "help"});
    // The word help asks for the list and is not looked up as a class. Only two rows are searched
    // for, so the list may grow without breaking this.
    EXPECT_NE(r.out.find("SysListView32\tlistview\tLVM_ LVN_ NM_ CCM_\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#32770\tdialog propertysheet\tDM_ PSM_ PSN_\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutMeaning, JsonForCodesDecodingsAndTheClassesNames)
{
    ProgramRun r = run({"--json", "-x", "WM_SIZE", "0", "1E00280"});
    // Stop here on failure, since parsing an empty or partial document throws and would hide the
    // program's own message.
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out);
    // q refers into doc, so it may be used only until doc is assigned the next document below.
    const nlohmann::json& q = doc["queries"][0];
    EXPECT_EQ(q["kind"], "decode");
    EXPECT_EQ(q["query"], nlohmann::json::array({"WM_SIZE", "0", "1E00280"}));
    EXPECT_EQ(q["messages"][0]["name"], "WM_SIZE");
    EXPECT_EQ(q["decoded"][0]["names_from"], "headers");
    // Field 0 is the wParam row, so index 1 is the low half of lParam: 0x0280 is 640, given as
    // text.
    EXPECT_EQ(q["decoded"][0]["fields"][1],
              (nlohmann::json{{"parameter", "lParam"}, {"bits", "0-15"}, {"field", "width"}, {"value", "640"},
                              {"meaning", "0x0280"}, {"flagged", false}}));

    // A bad operand does not cost the good one its answer: both stay in the document in operand
    // order, and the exit status is that of the bad one.
    r = run({"--json", "-N", "FFF4", "zz"});
    EXPECT_EQ(r.status, 2);
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["queries"][0]["notifications"][0]["name"], "NM_CUSTOMDRAW");
    EXPECT_EQ(doc["queries"][0]["notifications"][0]["value"], -12);
    EXPECT_EQ(doc["queries"][0]["messages"], nlohmann::json::array());
    EXPECT_EQ(doc["queries"][1]["status"], "invalid");
    EXPECT_EQ(doc["queries"][1]["error"], "Invalid notification code.");

    r = run({"--json", "-c", "toolbar", "-a", "401", "EM_GETSEL"});
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["queries"][0]["messages"][0]["name"], "TB_ENABLEBUTTON");
    // 0x0401 is both a toolbar and a tooltip message; both are listed, and class marks which one
    // fits -c.
    EXPECT_EQ(doc["queries"][0]["messages"][0]["class"], true);
    EXPECT_EQ(doc["queries"][0]["messages"][1]["class"], false);
    EXPECT_EQ(doc["queries"][1]["messages"][0]["name"], "EM_GETSEL");

    // Without --class the members keep their shape.
    r = run({"--json", "-a", "401"});
    EXPECT_FALSE(nlohmann::json::parse(r.out)["queries"][0]["messages"][0].contains("class"));
}

TEST_F(MsgscoutMeaning, WithNoHeaderTheBuiltInFactsAnswer)
{
    // The parent directory still holds both headers, so running from this subdirectory also shows
    // that the search does not climb.
    const fs::path empty = dir / "empty";
    fs::create_directory(empty);
    ProgramRun r = run({"-x", "WM_SIZE", "0", "00100020"}, empty);
    EXPECT_EQ(r.out,
              "WM_SIZE\t0x0005\tnames: built-in\n"
              "wParam\t0-31\ttype\t0x00000000\tSIZE_RESTORED\n"
              "lParam\t0-15\twidth\t32\t0x0020\n"
              "lParam\t16-31\theight\t16\t0x0010\n");
    EXPECT_EQ(r.status, 0);
    r = run({"-N", "FFFFFFF4"}, empty);
    EXPECT_EQ(r.out, "NM_CUSTOMDRAW\t0xfffffff4\t-12\tWM_NOTIFY\tbuilt-in\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(run({"WM_SIZE"}, empty).status, 3);  // a plain lookup still needs a table

    // The document says there was no table, not that one came from a cache.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "-x", "WM_SIZE", "0", "0"}, std::vector<std::string>{"--json", "-N", "1"}}) {
        r = run(args, empty);
        EXPECT_EQ(r.status, 0) << args[1];
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        EXPECT_TRUE(doc["table"].is_null()) << args[1] << ": " << doc["table"].dump();
        EXPECT_EQ(doc["headers"], nlohmann::json::array()) << args[1];
    }
    // With a header, the table's source as ever.
    EXPECT_EQ(nlohmann::json::parse(run({"--json", "-N", "1"}).out)["table"]["source"], "header");
}
