// Runs the built msgscout the way a user would: in a directory of its own, with
// a header, a cache or neither, and INCLUDE set or not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "table/cache_file.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The gaps matter as much as the entries: 0x0006, 0x0007, 0x0402, 0x8005 and 0xC001 are left
// undefined so that each kind of range can be asked about in vain. WM_DUP has two numbers, WM_SIZE
// is also the start of another name, and 0x8001 is what -7fff must reach (0x10000 - 0x7FFF).
const char smallHeader[] =
    "/* a few messages */\n"
    "#define WM_NULL             0x0000\n"
    "#define WM_CREATE           0x0001\n"
    "#define WM_SIZE             0x0005\n"
    "#define WM_SIZECLIPBOARD    0x030B\n"
    "#define WM_USER             0x0400\n"
    "#define WM_Mixed_Case       0x0401\n"
    "#define WM_DUP              0x0010\n"
    "#define WM_DUP              0x0011 /* replaces nothing: another number */\n"
    "#define WM_HIGH             0x8001\n"
    "#define WM_LAST             0xFFFF\n";

// One message for a cache written by a test. The name is a std::string, not a C string, because
// one test puts a zero byte in it.
struct Entry {
    WORD id;
    std::string name;
};

// Each test starts in an empty directory and puts there just the header, cache or settings it is
// about; nothing is written in advance.
class Msgscout : public testing::Test {
protected:
    void write(const fs::path& relative, const std::string& bytes) { temp.write(relative, bytes); }

    // The command line never creates a cache, so a test that wants one builds a table from its
    // entries and stores it with the program's own writer, under the exact name the program looks
    // for.
    void writeCache(const std::vector<Entry>& entries) { storeCache(dir / cacheFileName, *test_support::tableFromPairs(entries)); }

    // No value for include leaves INCLUDE unset, while an empty string sets it to nothing. The two
    // have to stay distinct here because the tests for a missing table try both.
    ProgramRun run(const std::vector<std::string>& args, std::optional<std::string> include = std::nullopt,
                   std::vector<std::string> extraEnvironment = {})
    {
        ProgramSetting setting;
        setting.directory = dir;
        // Nothing inherited: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM either.
        setting.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.string(),
                               "XDG_CONFIG_HOME=" + (dir / "config").string(), "LC_ALL=C"};
        if (include)
            setting.environment.push_back("INCLUDE=" + *include);
        setting.environment.insert(setting.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        setting.environment = withSanitizerSettings(std::move(setting.environment));
        setting.stdoutFile = stdoutFile;
        return runProgram(MSGSCOUT_EXE, args, setting);
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    static int lineCount(const std::string& text)
    {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    test_support::TempDir temp{"cli"};
    fs::path dir = temp.path();
    // Left empty, standard output is captured into the result; the write-failure test names a
    // device here instead.
    std::optional<fs::path> stdoutFile;
};

}  // namespace

TEST_F(Msgscout, FoundNumberPrintsItsRowAndWritesNoCache)
{
    write("windows.h", smallHeader);
    const ProgramRun r = run({"5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(dir / cacheFileName));  // the command line never creates it
}

TEST_F(Msgscout, OperandsAtTheEdgesOfTheNumberRules)
{
    write("windows.h", smallHeader);
    struct Case {
        std::vector<std::string> args;
        const char* out;
        const char* errPart;  // "" when standard error stays empty
        int status;
    };
    // Numbers are hexadecimal unless -d is given. A negative one wraps to 16 bits, so -1 is 0xFFFF
    // and -7fff is 0x10000 - 0x7FFF = 0x8001; ffff8001 is the 32-bit spelling of that same -7FFF,
    // and ffff8000, which would be -8000, is refused as -8000 is. The -- is needed because a bare
    // -1 is parsed as an option. Status is 0 when every operand is answered, 1 when one is unknown
    // and 2 when one is invalid, wherever it stands.
    const Case cases[] = {
        {{"ffff"}, "WM_LAST\t0xffff\n", "", 0},
        {{"0"}, "WM_NULL\t0x0000\n", "", 0},
        {{"--", "-0"}, "WM_NULL\t0x0000\n", "", 0},
        {{"0X30b"}, "WM_SIZECLIPBOARD\t0x030b\n", "", 0},
        {{"--", "-1"}, "WM_LAST\t0xffff\n", "", 0},
        {{"--", "-7fff"}, "WM_HIGH\t0x8001\n", "", 0},
        {{"ffff8001"}, "WM_HIGH\t0x8001\n", "", 0},
        {{" 5 trailing"}, "WM_SIZE\t0x0005\n", "' 5 trailing': read '5' and ignored ' trailing'", 0},
        {{"10000"}, "", "'10000': Invalid Message Id.", 2},
        {{"--", "-8000"}, "", "'-8000': Invalid Message Id.", 2},
        {{"ffff8000"}, "", "'ffff8000': Invalid Message Id.", 2},
        {{"000000000000005"}, "WM_SIZE\t0x0005\n", "", 0},             // 15 characters
        {{"0000000000000005"}, "", "'0000000000000005': Invalid Message Id.", 2},  // 16
        {{""}, "", "'': Invalid Message Id.", 2},
        {{"0x"}, "", "'0x': Invalid Message Id.", 2},
        {{"-d", "65535"}, "WM_LAST\t0xffff\n", "", 0},
        {{"-d", "65536"}, "", "'65536': Invalid Message Id.", 2},
        {{"--decimal", "5"}, "WM_SIZE\t0x0005\n", "", 0},
        {{"-d", "1f"}, "", "'1f': Invalid Message Id.", 2},
        {{"6"}, "", "0x0006: Message Not Found! (system range 0x0000-0x03FF)", 1},
        {{"402"}, "", "0x0402: Message Not Found! (WM_USER+0x2: private to a window class, 0x0400-0x7FFF)", 1},
        {{"8005"}, "", "0x8005: Message Not Found! (WM_APP+0x5: application range 0x8000-0xBFFF)", 1},
        {{"c001"}, "", "0xc001: Message Not Found! (registered at run time, 0xC000-0xFFFF)", 1},
        {{"5", "6", "ffff"}, "WM_SIZE\t0x0005\nWM_LAST\t0xffff\n", "0x0006: Message Not Found!", 1},
        {{"5", "zz", "6"}, "WM_SIZE\t0x0005\n", "'zz': Invalid Message Id.", 2},  // invalid outranks unknown
        {{"-1"}, "", "invalid option -- '1'", 2},
        {{"--bogus"}, "", "unrecognized option '--bogus'", 2},
        {{"-l", "5"}, "", "--list takes no operands", 2},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << label;
        if (*c.errPart == '\0')
            EXPECT_EQ(r.err, "") << label;
        else
            EXPECT_TRUE(contains(r.err, c.errPart)) << label << ": " << r.err;
        EXPECT_EQ(r.status, c.status) << label;
    }
}

TEST_F(Msgscout, EachUnansweredOperandGetsOneLineOfItsOwn)
{
    write("windows.h", smallHeader);
    // The kinds of answer are mixed on purpose: the row goes to standard output, the complaints to
    // standard error in operand order. The empty operand gets no advice about -n, there being no
    // name to look for, and one invalid operand sets status 2 over the unknown ones.
    const ProgramRun r = run({"6", "zz", "7", "", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err,
              "msgscout: 0x0006: Message Not Found! (system range 0x0000-0x03FF)\n"
              "msgscout: 'zz': Invalid Message Id. No hexadecimal digit at its start: a number is 0 to FFFF in "
              "hexadecimal, or -1 to -7FFF. For a name, use -n zz.\n"
              "msgscout: 0x0007: Message Not Found! (system range 0x0000-0x03FF)\n"
              "msgscout: '': Invalid Message Id. Nothing to read: a number is 0 to FFFF in hexadecimal, or -1 to "
              "-7FFF.\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(Msgscout, AnInvalidEntrySaysWhyAndTheWayOut)
{
    write("windows.h", smallHeader);
    // The advice depends on the input. 10000 is too large in hexadecimal but fits as decimal
    // (0x2710), so -d is offered; 0x10 is refused under -d but reads as 0x0010 without it; zz
    // might be a name, so -n is offered; -8000 gets only the range.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"zz"}, "msgscout: 'zz': Invalid Message Id. No hexadecimal digit at its start: a number is 0 to FFFF "
                 "in hexadecimal, or -1 to -7FFF. For a name, use -n zz.\n"},
        {{"10000"}, "msgscout: '10000': Invalid Message Id. Above FFFF: a number is 0 to FFFF in hexadecimal, or "
                    "-1 to -7FFF. With -d it reads as decimal 10000 (0x2710).\n"},
        {{"-d", "0x10"}, "msgscout: '0x10': Invalid Message Id. 'x' is not a decimal digit: -d reads decimal "
                         "digits, 0 to 65535. Without -d it reads as hexadecimal 0x0010.\n"},
        {{"--", "-8000"}, "msgscout: '-8000': Invalid Message Id. Below -7FFF: a number is 0 to FFFF in "
                          "hexadecimal, or -1 to -7FFF.\n"},
    };
    for (const auto& [args, err] : cases) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.err, err) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    // The way out works as it says (-n finds the name anywhere in a name),
    // and a whole name is looked up as a name.
    EXPECT_EQ(run({"-n", "WM_SIZE"}).out, "WM_SIZE\t0x0005\nWM_SIZECLIPBOARD\t0x030b\n");
    EXPECT_EQ(run({"WM_SIZE"}).out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(run({"0x10"}).out, "WM_DUP\t0x0010\n");
}

TEST_F(Msgscout, WhatANumberLeftUnreadIsNotedAndTheAnswerKept)
{
    write("windows.h", smallHeader);
    ProgramRun r = run({"1O"});  // the letter O
    // Only the digit is used, so the lookup is for 1 and succeeds; the note is a remark, not an
    // error, and leaves status 0.
    EXPECT_EQ(r.out, "WM_CREATE\t0x0001\n");
    EXPECT_EQ(r.err, "msgscout: '1O': read '1' and ignored 'O' (the number ends at 'O')\n");
    EXPECT_EQ(r.status, 0);

    r = run({"6x", "5"});  // unknown, and its note, beside a plain answer
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err,
              "msgscout: '6x': read '6' and ignored 'x' (the number ends at 'x')\n"
              "msgscout: 0x0006: Message Not Found! (system range 0x0000-0x03FF)\n");
    EXPECT_EQ(r.status, 1);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"5 \t"}, {"-d", " 5\t"}}) {
        r = run(args);  // white space after a number is no surprise
        EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
        EXPECT_EQ(r.err, "") << testing::PrintToString(args);
    }
}

TEST_F(Msgscout, NamesIgnoreCaseMatchAnywhereAndGiveEveryNumber)
{
    // A name is a text anywhere in the name (WM_ need not be typed), in any
    // letter case; each operand lists its own rows in list order.
    write("windows.h", smallHeader);
    // size and WM_SIZE match the same two names, and the rows appear twice because each operand is
    // answered by itself with no merging. dup needs both of its rows, since one name may carry
    // several numbers.
    ProgramRun r = run({"-n", "size", "WM_SIZE", "mixed_case", "dup"});
    EXPECT_EQ(r.out,
              "WM_SIZE\t0x0005\n"
              "WM_SIZECLIPBOARD\t0x030b\n"
              "WM_SIZE\t0x0005\n"
              "WM_SIZECLIPBOARD\t0x030b\n"
              "WM_Mixed_Case\t0x0401\n"
              "WM_DUP\t0x0010\n"
              "WM_DUP\t0x0011\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = run({"--name", "clipboard", "nosuch"});
    EXPECT_EQ(r.out, "WM_SIZECLIPBOARD\t0x030b\n");
    EXPECT_EQ(r.err, "msgscout: 'nosuch': Message Not Found!\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Msgscout, ListIsTheWindowsOrderWithoutTheNotFoundRow)
{
    // Mixed case, underscores and prefixes of other names: the cases where a
    // plain byte sort would differ from the window's list.
    const std::vector<Entry> entries = {
        {0x0005, "WM_SIZE"},  {0x030B, "WM_SIZECLIPBOARD"}, {0x0001, "wm_create"}, {0x0002, "WM_CREATE"},
        {0x0100, "WM_A_B"},   {0x0101, "WM_AB"},            {0x8001, "WM_Z"},      {0xC000, "WM_a"},
        {0x0003, "WM_SIZE_"}, {0x0004, "WM_"},
    };
    writeCache(entries);
    const ProgramRun r = run({"--list"});
    std::string expected;
    // The expected list comes from the program's own sorting, with the not-found row left out, so
    // the two orders cannot drift apart without failing here.
    for (const std::string& row : sortedRows(*test_support::tableFromPairs(entries), false))
        expected += row + "\n";
    EXPECT_EQ(r.out, expected);
    // This count does not depend on sortedRows giving the right rows: ten entries must print as
    // ten lines, with wm_create and WM_CREATE both kept and no row added.
    EXPECT_EQ(lineCount(r.out), static_cast<int>(entries.size()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Msgscout, ListOfTheSampleHeaderNeedsNoDisplay)
{
    fs::copy_file(fs::path(MSGSCOUT_SAMPLES) / "windows.h", dir / "windows.h");
    // No display variables at all, then a Qt platform that does not exist: had
    // the command line started the GUI platform, either would stop it.
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{}, std::vector<std::string>{"QT_QPA_PLATFORM=no-such-platform"}}) {
        const ProgramRun r = run({"-l"}, std::nullopt, environment);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(contains(r.out, "WM_SIZE\t0x0005\n"));
        EXPECT_GT(lineCount(r.out), 100);
        EXPECT_FALSE(contains(r.out, lpszNotFound));
    }
}

TEST_F(Msgscout, HeaderSearchCurrentDirectoryThenInclude)
{
    write("inc1/windows.h", "#define WM_FROM_INC1 0x0005\n");
    write("inc2/windows.h", "#define WM_FROM_INC2 0x0005\n");
    // The list is untidy on purpose: empty entries at both ends and a directory that does not
    // exist must be passed over, after which inc1 wins because it stands before inc2.
    const std::string include = ";;" + (dir / "missing").string() + ";" + (dir / "inc1").string() + ";" +
                                (dir / "inc2").string() + ";";

    ProgramRun r = run({"5"}, include);
    EXPECT_EQ(r.out, "WM_FROM_INC1\t0x0005\n");
    EXPECT_EQ(r.status, 0);

    r = run({"5"}, "inc2");  // a relative entry, from the current directory
    EXPECT_EQ(r.out, "WM_FROM_INC2\t0x0005\n");

    // Now the current directory has a header too, and it comes before INCLUDE, whose directories
    // still hold theirs.
    write("windows.h", "#define WM_FROM_CWD 0x0005\n");
    r = run({"5"}, include);
    EXPECT_EQ(r.out, "WM_FROM_CWD\t0x0005\n");
    r = run({"5"});
    EXPECT_EQ(r.out, "WM_FROM_CWD\t0x0005\n");
}

TEST_F(Msgscout, DosNamedHeadersAndCachesAreFoundExactNameFirst)
{
    const std::string include = (dir / "inc").string();
    // Each step adds a better candidate and leaves the earlier ones in place, so every answer
    // shows a preference: another letter case along INCLUDE, then another case in the current
    // directory, then the exact name.
    write("inc/WINDOWS.H", "#define WM_FROM_INC 0x0005\n");
    ProgramRun r = run({"5"}, include);
    EXPECT_EQ(r.out, "WM_FROM_INC\t0x0005\n") << r.err;
    write("Windows.H", "#define WM_FROM_HERE 0x0005\n");
    r = run({"5"}, include);
    EXPECT_EQ(r.out, "WM_FROM_HERE\t0x0005\n") << r.err;
    // From here windows.h and Windows.H stand side by side, which needs a file system that tells
    // letter cases apart.
    write("windows.h", "#define WM_EXACT 0x0005\n");
    r = run({"5"}, include);
    EXPECT_EQ(r.out, "WM_EXACT\t0x0005\n") << r.err;

    // A cache copied from DOS loads, and reads before any header.
    storeCache(dir / "MSGSCOUT.JNK", *test_support::tableFromPairs({{0x0005, "WM_FROM_DOS_CACHE"}}));
    r = run({"5"});
    EXPECT_EQ(r.out, "WM_FROM_DOS_CACHE\t0x0005\n") << r.err;
    EXPECT_EQ(r.err, "");
    writeCache({{0x0005, "WM_FROM_CACHE"}});
    r = run({"5"});
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n") << r.err;
}

TEST_F(Msgscout, NoTableAtAllIsStatusThree)
{
    // inc exists and holds a header, but not one named windows.h, so the last INCLUDE value below
    // is a real directory searched in vain.
    write("inc/other.h", "#define WM_SIZE 0x0005\n");
    for (const std::optional<std::string>& include :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{";;"},
          std::optional<std::string>{(dir / "inc").string()}}) {
        // Even zz ends in status 3, not 2: without a table the operand's own fault is not
        // reported, and the single line required below proves that.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"5"}, std::vector<std::string>{"--list"},
              std::vector<std::string>{"-n", "size"}, std::vector<std::string>{"zz"}}) {
            const ProgramRun r = run(args, include);
            const std::string label = testing::PrintToString(args) + " INCLUDE=" + include.value_or("(unset)");
            EXPECT_EQ(r.status, 3) << label;
            EXPECT_EQ(r.out, "") << label;
            EXPECT_TRUE(contains(r.err, "Cannot Find File.")) << label << ": " << r.err;
            EXPECT_EQ(lineCount(r.err), 1) << label << ": " << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir / cacheFileName));
}

TEST_F(Msgscout, CannotFindFileSaysWhereItLooked)
{
    write("a/other.h", "#define WM_SIZE 0x0005\n");
    const std::string a = (dir / "a").string();
    // The whole text is one INCLUDE entry, because ':' does not separate here, and no directory
    // has that name. The message quotes it as given and adds the hint about ';'.
    const ProgramRun r = run({"5"}, a + ":" + (dir / "b").string());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "msgscout: Cannot Find File. (no windows.h in the current directory, nor along INCLUDE in '" + a +
                         ":" + (dir / "b").string() + "'; INCLUDE separates directories with ';', not ':')\n");
}

TEST_F(Msgscout, HeaderThatWillNotOpenIsStatusThreeAndSaysWhy)
{
    // A directory answers to the name windows.h but cannot be read as a header. The message must
    // tell this apart from a header that was never found, though both end in status 3.
    fs::create_directory(dir / "windows.h");  // found, but no file to read
    const ProgramRun r = run({"--list"}, (dir / "inc").string());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "windows.h: File could not be opened\n")) << r.err;
}

TEST_F(Msgscout, SettingsFileThatIsNoFileIsNoSetting)
{
    // The diagnostic switch is read before main: a FIFO as AFX.INI once
    // waited there for a writer for ever. It now means no setting, and the
    // program goes on. (The other files turned away are in the platform's tests.)
    write("windows.h", smallHeader);
    // run points XDG_CONFIG_HOME at this directory, so the FIFO lies where the settings are looked
    // for. Opening a FIFO to read normally blocks until something opens it to write, and here
    // nothing does.
    fs::create_directories(dir / "config");
    ASSERT_EQ(::mkfifo((dir / "config" / "AFX.INI").c_str(), 0600), 0);
    const ProgramRun r = run({"5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Msgscout, HelpAndVersionNeedNoTable)
{
    ProgramRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: msgscout", 0), 0u) << r.out;
    for (const char* option :
         {"--decimal", "--list", "--name", "-h, --help", "--version", "INCLUDE", "msgscout.jnk"})
        EXPECT_TRUE(contains(r.out, option)) << option;
    const std::string help = r.out;
    // Help ends the option reading: --bogus after -h is not reported, and h counts inside the
    // cluster -dh.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"-h", "--bogus"}, {"-dh"}}) {
        r = run(args);
        EXPECT_EQ(r.out, help) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "msgscout " MSGSCOUT_VERSION);
    EXPECT_TRUE(contains(r.out, "\nLicense MIT: <https://opensource.org/licenses/MIT>.\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "NO WARRANTY")) << r.out;

    r = run({"--bogus"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "Try 'msgscout --help' for more information.\n"));
}

TEST_F(Msgscout, CachePresentIsUsedAsItIsAndNotRewritten)
{
    write("windows.h", smallHeader);
    writeCache({{0x0005, "WM_FROM_CACHE"}});
    // Time and size are both compared after the runs, so a rewrite shows even where one of them
    // happens to stay the same.
    const auto before = fs::last_write_time(dir / cacheFileName);
    const auto sizeBefore = fs::file_size(dir / cacheFileName);

    // 1 is WM_CREATE in the header but absent from the cache. Not finding it proves that the
    // header does not fill gaps in the cache.
    ProgramRun r = run({"5", "1"});
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n");  // the header is not read while the cache loads
    EXPECT_TRUE(contains(r.err, "0x0001: Message Not Found!"));
    EXPECT_EQ(r.status, 1);

    fs::remove(dir / "windows.h");
    r = run({"-l"});
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::last_write_time(dir / cacheFileName), before);
    EXPECT_EQ(fs::file_size(dir / cacheFileName), sizeBefore);
}

TEST_F(Msgscout, AnEmptyTableFromTheCacheIsATableWithANote)
{
    writeCache({});
    write("windows.h", smallHeader);
    // Equal times count as not newer. Otherwise the remark about a newer header could join the
    // note expected here, and the exact comparison would fail.
    fs::last_write_time(dir / "windows.h", fs::last_write_time(dir / cacheFileName));  // not newer
    const std::string note = "msgscout: msgscout.jnk loads but holds no message, so windows.h is not read; "
                             "delete msgscout.jnk and the next start scans windows.h again\n";
    ProgramRun r = run({"--list"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, note);
    EXPECT_EQ(r.status, 0);
    r = run({"5"});
    // The note comes before the answers, and an empty table gives status 1 for an unknown number,
    // not the 3 of a missing table.
    EXPECT_EQ(r.err, note + "msgscout: 0x0005: Message Not Found! (system range 0x0000-0x03FF)\n");
    EXPECT_EQ(r.status, 1);

    fs::remove(dir / cacheFileName);  // the way out the note gives
    r = run({"5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Msgscout, AHeaderThatOnlyIncludesTheMessagesHasTheirTable)
{
    // Today's windows.h defines its messages in the headers it includes.
    write("windows.h", "#include \"winuser.h\"\n");
    write("winuser.h", "#define WM_SIZE 0x0005\n#define WM_USER 0x0400\n");
    ProgramRun r = run({"5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run({"--list"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\nWM_USER\t0x0400\n");
    // The document names every header the table was read from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "5"},
                                                 std::vector<std::string>{"--json", "--list"}}) {
        r = run(args);
        EXPECT_EQ(nlohmann::json::parse(r.out)["headers"],
                  nlohmann::json::array({"windows.h", "winuser.h"}))
            << args[1] << ": " << r.out;
    }

    // Definitions the table's line rule does not read: the note points to the index.
    write("winuser.h", "#define WM_SIZE (5)\n");
    const std::string note = "msgscout: windows.h and the headers it includes define no message as #define "
                             "WM_name 0xNNNN; -a NUMBER and -n NAME also read values worked out from other "
                             "definitions\n";
    r = run({"5"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, note + "msgscout: 0x0005: Message Not Found! (system range 0x0000-0x03FF)\n");
    EXPECT_EQ(r.status, 1);
    r = run({"--list"});
    EXPECT_EQ(r.err, note);
    EXPECT_EQ(r.status, 0);
    r = run({"-a", "5"});  // the way out the note gives, and no note on it
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\twinuser.h:1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    write("windows.h", "/* nothing */\n");
    r = run({"--list"});
    EXPECT_EQ(r.err, "msgscout: windows.h defines no message as #define WM_name 0xNNNN; -a NUMBER and -n NAME "
                     "also read values worked out from other definitions\n");
}

// The note that the cache is older looks at every header the scan reads.
TEST_F(Msgscout, AnIncludedHeaderNewerThanTheCacheIsNoted)
{
    write("windows.h", "#include <winuser.h>\n");
    write("inc/winuser.h", "#define WM_SIZE 0x0005\n");
    writeCache({{0x0005, "WM_FROM_CACHE"}});
    const auto cacheTime = fs::last_write_time(dir / cacheFileName);
    // The times are set by hand: windows.h is older than the cache and only the included header is
    // newer, so the note can come from nothing but following the #include.
    fs::last_write_time(dir / "windows.h", cacheTime - std::chrono::minutes(5));
    const fs::path included = dir / "inc" / "winuser.h";
    fs::last_write_time(included, cacheTime + std::chrono::minutes(5));
    ProgramRun r = run({"5"}, (dir / "inc").string());
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n");
    EXPECT_EQ(r.err, "msgscout: " + included.string() +
                         " is newer than msgscout.jnk, which is used as it is; delete msgscout.jnk and the next "
                         "start scans windows.h again\n");

    // A windows.h with an entry of its own is read alone: what it includes is no part of the table.
    write("windows.h", "#define WM_OWN 0x0001\n#include <winuser.h>\n");
    // Writing windows.h again gave it a fresh time; without this line it could itself be newer
    // than the cache and cause the note.
    fs::last_write_time(dir / "windows.h", cacheTime - std::chrono::minutes(5));
    r = run({"5"}, (dir / "inc").string());
    EXPECT_EQ(r.err, "");
}

TEST_F(Msgscout, AHeaderNewerThanTheCacheIsNotedAndTheCacheUsed)
{
    write("inc/windows.h", smallHeader);
    writeCache({{0x0005, "WM_FROM_CACHE"}});
    const auto cacheTime = fs::last_write_time(dir / cacheFileName);
    const fs::path header = dir / "inc" / "windows.h";

    // The offsets are five minutes each way because files written one after another may share a
    // time or differ by too little to order them.
    fs::last_write_time(header, cacheTime + std::chrono::minutes(5));
    ProgramRun r = run({"5"}, (dir / "inc").string());
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n");
    EXPECT_EQ(r.err, "msgscout: " + header.string() +
                         " is newer than msgscout.jnk, which is used as it is; delete msgscout.jnk and the next "
                         "start scans windows.h again\n");
    EXPECT_EQ(r.status, 0);

    fs::last_write_time(header, cacheTime - std::chrono::minutes(5));
    r = run({"5"}, (dir / "inc").string());
    EXPECT_EQ(r.out, "WM_FROM_CACHE\t0x0005\n");
    EXPECT_EQ(r.err, "");

    r = run({"5"});  // no header found: nothing to compare
    EXPECT_EQ(r.err, "");
}

TEST_F(Msgscout, DamagedCacheIsReportedAndTheHeaderScanned)
{
    writeCache({{0x0005, "WM_FROM_CACHE"}, {0x0006, "WM_OTHER"}});
    std::string bytes;
    {
        // The block closes the stream before the loop below starts overwriting the file. Binary
        // mode keeps every byte as stored.
        std::ifstream in(dir / cacheFileName, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Four ways a load can fail: nothing to read, data that ends one byte early, a reference with
    // no earlier class to refer to, and a class name that is not known. The last swaps C for X, so
    // the length stays right and only the name is wrong.
    const std::string damaged[] = {
        "",                               // empty
        bytes.substr(0, bytes.size() - 1),  // cut short
        "\x03\x80",                       // a class reference before any class
        std::string(bytes).replace(bytes.find("CMessages"), 1, "X"),  // an unknown class
    };
    for (const std::string& content : damaged) {
        write(cacheFileName, content);
        // The header left by the previous round has to go, so that the first run has neither a
        // usable cache nor a header; on the first round there is none and remove merely returns
        // false.
        fs::remove(dir / "windows.h");
        ProgramRun r = run({"5"});
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(contains(r.err, "msgscout.jnk is damaged")) << r.err;
        EXPECT_TRUE(contains(r.err, "Cannot Find File.")) << r.err;

        write("windows.h", smallHeader);
        r = run({"5"});
        EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_TRUE(contains(r.err, "msgscout.jnk is damaged")) << r.err;
        EXPECT_TRUE(contains(r.err, "reading windows.h instead")) << r.err;

        // The damaged file must still hold the very bytes put there, neither repaired nor replaced
        // by the new scan.
        std::ifstream in(dir / cacheFileName, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);  // left as it was
    }
}

TEST_F(Msgscout, ControlBytesInNamesKeepOneRowPerLine)
{
    // All but the last name hold a byte that could break or blur a row of tab-separated fields.
    // The length 11 is given for the third (6 + 1 + 4) because a string built from the literal
    // alone would stop at the zero byte.
    const std::vector<Entry> entries = {
        {0x0001, "WM_TAB\tNAME"},
        {0x0002, "WM_LINE\nFEED"},
        {0x0003, std::string("WM_NUL\0REST", 11)},
        {0x0004, "WM_BACK\\SLASH"},
        {0x0005, "WM_CTRL\x01\x1f\x7f\r"},
        {0x0006, "WM_PLAIN"},
    };
    writeCache(entries);
    ProgramRun r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    // A backslash is doubled, so a name that really holds a backslash and an n cannot be taken for
    // one with an escaped line feed. The rows stand in name order, not number order.
    EXPECT_EQ(r.out,
              "WM_BACK\\\\SLASH\t0x0004\n"
              "WM_CTRL\\x01\\x1f\\x7f\\r\t0x0005\n"
              "WM_LINE\\nFEED\t0x0002\n"
              "WM_NUL\\x00REST\t0x0003\n"
              "WM_PLAIN\t0x0006\n"
              "WM_TAB\\tNAME\t0x0001\n");
    // Looked up by number, since a program argument cannot contain the zero byte in the third
    // name.
    r = run({"1", "2", "3"});
    EXPECT_EQ(r.out, "WM_TAB\\tNAME\t0x0001\nWM_LINE\\nFEED\t0x0002\nWM_NUL\\x00REST\t0x0003\n");
    // The operand holds a real line feed and matches the stored name; escaping is applied to what
    // is printed, not to what is compared.
    r = run({"-n", std::string("WM_LINE\nFEED")});
    EXPECT_EQ(r.out, "WM_LINE\\nFEED\t0x0002\n");
}

TEST_F(Msgscout, C1AndBidirectionalControlsAndBadBytesAreEscapedAndUtf8Kept)
{
    // Some literals are split after an escape such as \x9b because a hexadecimal escape takes in
    // every hex digit that follows: the 2 of 2J or the E of EZIS would become part of it.
    const std::vector<Entry> entries = {
        {0x0001, "WM_8BIT_CSI\x9b" "2J"},           // a lone 0x9B: CSI on an 8-bit terminal
        {0x0002, "WM_UTF8_CSI\xc2\x9b" "2J"},       // U+009B
        {0x0003, "WM_RLO\xe2\x80\xae" "EZIS"},      // U+202E turns what follows around
        {0x0004, "WM_ISOLATE\xe2\x81\xa6X\xe2\x81\xa9"},
        {0x0005, "WM_CAF\xc3\xa9"},                 // well-formed UTF-8 stays as it is
        {0x0006, "WM_LATIN1_CAF\xe9"},              // a DOS or Latin-1 byte is no UTF-8
    };
    writeCache(entries);
    ProgramRun r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "WM_8BIT_CSI\\x9b2J\t0x0001\n"
              "WM_CAF\xc3\xa9\t0x0005\n"
              "WM_ISOLATE\\u2066X\\u2069\t0x0004\n"
              "WM_LATIN1_CAF\\xe9\t0x0006\n"
              "WM_RLO\\u202eEZIS\t0x0003\n"
              "WM_UTF8_CSI\\u009b2J\t0x0002\n");
    r = run({"-n", "caf\xc3\xa9", "rlo\xe2\x80\xae" "EZIS"});
    EXPECT_EQ(r.out, "WM_CAF\xc3\xa9\t0x0005\nWM_RLO\\u202eEZIS\t0x0003\n");
    r = run({"-n", "x\xe2\x80\xae"});  // echoed operands are escaped too
    EXPECT_EQ(r.err, "msgscout: 'x\\u202e': Message Not Found!\n");
}

TEST_F(Msgscout, JsonWritesC1AndBidirectionalControlsAsEscapesOfTheSameText)
{
    // A document read at a terminal must not carry the controls the rows escape;
    // JSON's own \uHHHH gives a reader the very same names.
    const std::vector<Entry> entries = {
        {0x0001, "WM_UTF8_CSI\xc2\x9b" "31m"},   // U+009B
        {0x0002, "WM_RLO\xe2\x80\xae" "EZIS"},  // U+202E
        {0x0003, "WM_ISOLATE\xe2\x81\xa6X\xe2\x81\xa9"},
        {0x0004, "WM_DEL\x7f"},
        {0x0005, "WM_CAF\xc3\xa9"},              // other UTF-8 stays as it is
    };
    writeCache(entries);
    const ProgramRun r = run({"--json", "-l"});
    EXPECT_EQ(r.status, 0);
    // The raw bytes may not occur anywhere in the output. DEL is in the list too, though it takes
    // one byte and plain JSON would allow it unescaped.
    for (const char* control : {"\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9", "\x7f"})
        EXPECT_EQ(r.out.find(control), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("WM_CAF\xc3\xa9"), std::string::npos);
    EXPECT_NE(r.out.find("WM_RLO\\u202eEZIS"), std::string::npos);
    // Parsing undoes the escapes, so comparing with the raw names shows that the escaping changed
    // the spelling of the document and not its content.
    const auto doc = nlohmann::json::parse(r.out);
    std::vector<std::string> names;
    for (const auto& message : doc["queries"][0]["messages"])
        names.push_back(message["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"WM_CAF\xc3\xa9", "WM_DEL\x7f", "WM_ISOLATE\xe2\x81\xa6X\xe2\x81\xa9",
                                               "WM_RLO\xe2\x80\xae" "EZIS", "WM_UTF8_CSI\xc2\x9b" "31m"}));
}

TEST_F(Msgscout, RowsThatCannotBeWrittenAreAFailure)
{
    write("windows.h", smallHeader);
    // On Linux a write to /dev/full fails with no space left. run passes this on as standard
    // output, so r.out says nothing about the rows and only the status and standard error are
    // checked.
    stdoutFile = "/dev/full";
    const ProgramRun r = run({"-l"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "write error")) << r.err;
}
