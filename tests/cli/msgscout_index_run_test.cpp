// The built msgscout's questions to the header index (-a, pattern -n, --json,
// -v), on a small include tree of our own, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "table/cache_file.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// windows.h of the new kind: a few messages of its own, the rest included.
const char windowsH[] =
    "/* windows.h */\n"
    "#define WM_NULL 0x0000\n"
    "#define WM_SIZE 0x0005\n"
    "#include <winuser.h>\n"
    "#include \"local.h\"\n";

// Found as inc/WINUSER.H: a header from a DOS disk.
const char winuserH[] =
    "#define WM_USER 0x0400\n"
    "#define WM_SIZING 0x0214\n"
    "#define WM_MOUSEWHEEL 0x020A\n"
    "#define WM_MOUSELAST 0x020A\n"
    "#define EM_SETSEL (WM_USER+1)\n"
    "#define SB_LINEUP 0\n"
    "#define SB_SETTEXTA (WM_USER+1)\n"
    "#include <winuser.h>\n"
    "#include <nosuch.h>\n";

// This family counts from its own base: LVM_GETITEMA is 0x1000+5, so 0x1005. The comment after
// LVM_SORT runs over a backslash and a line end, so the value must stop at 0x30 and give 0x1030.
const char localH[] =
    "#define LVM_FIRST 0x1000\n"
    "#define LVM_GETITEMA (LVM_FIRST+5)\n"
    "#define LVM_SETITEMA (LVM_FIRST + 6)\n"
    "#define LVM_GETITEMCOUNT (LVM_FIRST+4)\n"
    "#define LVM_SORT (LVM_FIRST+0x30) /* \\\n   a comment over two lines */\n";

// Each test gets a fixture of its own, with a temporary folder that serves as current directory
// and HOME at once. Files are written first and the program is run after. Since every run starts
// in that folder, expected places can be spelled as relative names.
class MsgscoutIndex : public testing::Test {
protected:
    // The tree is small but awkward on purpose. windows.h asks for <winuser.h> while the disk has
    // WINUSER.H under inc, so finding it takes a search that ignores case, and the expected output
    // shows the name as the disk spells it. Tests that need another tree write over these files
    // afterwards.
    void SetUp() override
    {
        write("windows.h", windowsH);
        write("inc/WINUSER.H", winuserH);
        write("local.h", localH);
    }

    void write(const fs::path& relative, const std::string& bytes) { temp.write(relative, bytes); }

    // HOME is the test's own folder, so an index kept by one run lands in .cache/msgscout below it
    // and is there for the next run of the same test. INCLUDE is relative, which is why places
    // read inc/WINUSER.H and not an absolute path.
    ProgramRun run(const std::vector<std::string>& args, const std::string& include = "inc")
    {
        return runIn({"HOME=" + dir.string(), "INCLUDE=" + include}, args);
    }

    // With environ in place of HOME and INCLUDE; program and leading
    // arguments may go before msgscout's own (a limit's wrapper).
    ProgramRun runIn(const std::vector<std::string>& environ, const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper = {})
    {
        // The environment is built from a fixed PATH and locale plus what the caller passes. A
        // test can therefore leave HOME out altogether by not naming it, and messages don't depend
        // on the locale of whoever runs the tests.
        ProgramSetting setting;
        setting.directory = dir;
        setting.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
        setting.environment.insert(setting.environment.end(), environ.begin(), environ.end());
        setting.environment = withSanitizerSettings(std::move(setting.environment));
        return runProgramUnder(wrapper, MSGSCOUT_EXE, args, setting);
    }

    // The windows.h the search finds: the current directory's, by its relative name.
    std::string root() const { return "windows.h"; }

    // Puts a table cache in the current directory, where it takes precedence over scanning
    // windows.h. Entries may name messages that no header defines, which lets a test tell the
    // table's answers from the index's.
    void writeCache(const std::vector<std::pair<WORD, std::string>>& entries)
    {
        storeCache(dir / cacheFileName, *test_support::tableFromPairs(entries));
    }

    // Must stay declared before dir: members are initialised in the order of declaration, and dir
    // takes its value from temp.path().
    test_support::TempDir temp{"index"};
    fs::path dir = temp.path();
    ProgramRun r_;
};

TEST_F(MsgscoutIndex, AllGivesEveryNameOfANumberWithItsPlace)
{
    // Numbers are hexadecimal with or without 0x, and answers follow the order of the arguments.
    // 0x401 is reached by evaluating (WM_USER+1) with WM_USER 0x0400, so two families share it.
    ProgramRun r = run({"-a", "0x401", "5", "20a"});
    EXPECT_EQ(r.out,
              "EM_SETSEL\t0x0401\tinc/WINUSER.H:5\n"
              "SB_SETTEXTA\t0x0401\tinc/WINUSER.H:7\n"
              "WM_SIZE\t0x0005\t" + root() + ":3\n"
              "WM_MOUSEWHEEL\t0x020a\tinc/WINUSER.H:3\n"
              "WM_MOUSELAST\t0x020a\tinc/WINUSER.H:4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // One good number among three troubled ones still gets its row. 0x402 is merely unknown, zz is
    // no number at all, and 5O ends in the letter O, so it is read as 5. The invalid argument
    // decides the exit status: 2, not the 1 that an unknown number alone gives.
    r = run({"--all", "402", "zz", "5O"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_EQ(r.err,
              "msgscout: 0x0402: Message Not Found! (WM_USER+0x2: private to a window class, 0x0400-0x7FFF)\n"
              "msgscout: 'zz': Invalid Message Id. No hexadecimal digit at its start: a number is 0 to FFFF in "
              "hexadecimal, or -1 to -7FFF. For a name, use -n zz.\n"
              "msgscout: '5O': read '5' and ignored 'O' (the number ends at 'O')\n");
    EXPECT_EQ(r.status, 2);

    r = run({"-ad", "532"});  // decimal 532 is 0x214
    EXPECT_EQ(r.out, "WM_SIZING\t0x0214\tinc/WINUSER.H:2\n");
}

TEST_F(MsgscoutIndex, TheTablesNameComesFirstEvenFromTheCache)
{
    // By line, WM_MOUSEWHEEL (3) would precede WM_MOUSELAST (4), as it does when there is no
    // cache. The cache files 0x020A under WM_MOUSELAST, so that name moves to the front but keeps
    // its header place. WM_CACHEONLY is in no header, so its place is the cache file, without a
    // line.
    writeCache({{0x020A, "WM_MOUSELAST"}, {0x0300, "WM_CACHEONLY"}});
    const ProgramRun r = run({"-a", "20a", "300"});
    EXPECT_EQ(r.out,
              "WM_MOUSELAST\t0x020a\tinc/WINUSER.H:4\n"
              "WM_MOUSEWHEEL\t0x020a\tinc/WINUSER.H:3\n"
              "WM_CACHEONLY\t0x0300\tmsgscout.jnk\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutIndex, ATableOnlyNameNamesTheCacheFileAsItIsCalled)
{
    // The cache must be found whatever the case of its name, and the place column has to show the
    // name as it is on disk, not the constant the program looks for.
    writeCache({{0x0300, "WM_CACHEONLY"}});
    fs::rename(dir / cacheFileName, dir / "MSGSCOUT.JNK");  // from a DOS disk
    const ProgramRun r = run({"-a", "300"});
    EXPECT_EQ(r.out, "WM_CACHEONLY\t0x0300\tMSGSCOUT.JNK\n");
}

TEST_F(MsgscoutIndex, PlainNumbersAndTheListStayTheTables)
{
    // windows.h defines messages itself, so the table's scan doesn't go on into its includes. 20a
    // is in inc/WINUSER.H and -a would find it, but here it is unknown and makes the status 1.
    ProgramRun r = run({"20a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");  // the table has only windows.h's own lines
    EXPECT_EQ(r.status, 1);
    r = run({"-l"});
    EXPECT_EQ(r.out, "WM_NULL\t0x0000\nWM_SIZE\t0x0005\n");
}

TEST_F(MsgscoutIndex, NamesByPatternAndByTextOverEveryFamily)
{
    // Rows for one pattern are sorted by name. By value LVM_GETITEMCOUNT (0x1004) would come
    // first, and by line LVM_SETITEMA would come before it.
    ProgramRun r = run({"-n", "LVM_*ITEM*"});
    EXPECT_EQ(r.out, "LVM_GETITEMA\t0x1005\nLVM_GETITEMCOUNT\t0x1004\nLVM_SETITEMA\t0x1006\n");
    EXPECT_EQ(r.status, 0);

    // A word without wildcards matches anywhere in a name, and case is ignored. In lvm_s?t* the
    // question mark stands for one character: LVM_SETITEMA fits, LVM_SORT doesn't, since its third
    // letter after the underscore is R. Each pattern's rows stay together, in argument order.
    r = run({"-n", "siz", "lvm_s?t*", "[ES][MB]_SET*"});
    EXPECT_EQ(r.out,
              "WM_SIZE\t0x0005\nWM_SIZING\t0x0214\n"
              "LVM_SETITEMA\t0x1006\n"
              "EM_SETSEL\t0x0401\nSB_SETTEXTA\t0x0401\n");

    // *FIRST would match LVM_FIRST, but a family's base is not listed as a message. One pattern
    // with a match doesn't save the status: any operand without an answer makes it 1.
    r = run({"-n", "LVM_SORT", "SB_LINEUP", "*FIRST"});  // bases and scroll codes are no messages
    EXPECT_EQ(r.out, "LVM_SORT\t0x1030\n");
    EXPECT_EQ(r.err, "msgscout: 'SB_LINEUP': Message Not Found!\nmsgscout: '*FIRST': Message Not Found!\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(MsgscoutIndex, VerboseSaysWhichIncludesWereSkipped)
{
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.err, "");
    // WINUSER.H including itself is no cycle: a file met again adds nothing.
    r = run({"-v", "-a", "5"});
    EXPECT_EQ(r.err, "msgscout: inc/WINUSER.H:9: #include <nosuch.h> not found, skipped\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutIndex, JsonHasOneDocumentWithTheFilesRead)
{
    // With --json the bad operand zz is reported inside the document and stderr stays empty, but
    // the exit status is still 2, as in the plain form.
    const ProgramRun r = run({"--json", "-a", "401", "402", "zz"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["table"], (nlohmann::json{{"source", "header"}, {"file", root()}}));
    EXPECT_EQ(doc["headers"], (nlohmann::json{root(), "inc/WINUSER.H", "local.h"}));
    ASSERT_EQ(doc["skipped"].size(), 1u);
    EXPECT_EQ(doc["skipped"][0],
              (nlohmann::json{{"include", "nosuch.h"}, {"angled", true}, {"file", "inc/WINUSER.H"}, {"line", 9},
                              {"reason", "missing"}}));
    const auto& queries = doc["queries"];
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0]["query"], "401");
    EXPECT_EQ(queries[0]["kind"], "all");
    EXPECT_EQ(queries[0]["status"], "found");
    // 0x0401 is 1025 in decimal. An empty conditions string means the definition stands under no
    // #if; null is kept for rows whose conditions are not known.
    EXPECT_EQ(queries[0]["messages"][0], (nlohmann::json{{"name", "EM_SETSEL"},
                                                          {"number", 1025},
                                                          {"hex", "0x0401"},
                                                          {"file", "inc/WINUSER.H"},
                                                          {"line", 5},
                                                          {"conditions", ""}}));
    EXPECT_EQ(queries[1]["status"], "unknown");
    EXPECT_EQ(queries[1]["note"], "WM_USER+0x2: private to a window class, 0x0400-0x7FFF");
    EXPECT_EQ(queries[2]["status"], "invalid");
    EXPECT_EQ(queries[2]["error"], "Invalid Message Id.");
    EXPECT_EQ(queries[2]["reason"], "No hexadecimal digit at its start: a number is 0 to FFFF in hexadecimal, "
                                    "or -1 to -7FFF. For a name, use -n zz.");
    // Key order is part of the shape.
    EXPECT_EQ(r.out.find("\"table\""), 4u);
}

TEST_F(MsgscoutIndex, JsonForPlainNumbersNamesAndTheList)
{
    // 5 is found and 6 is not, hence status 1 even though the document is complete.
    ProgramRun r = run({"--json", "5", "6"});
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(r.status, 1);
    // Braces around a single string make a JSON array with one element, not a plain string, which
    // is the shape headers must have.
    EXPECT_EQ(doc["headers"], (nlohmann::json{root()}));  // the index is not read for plain numbers
    // The table holds names and numbers but no lines, so line and conditions are null here, where
    // the same message asked for with -a would have both.
    EXPECT_EQ(doc["queries"][0]["messages"][0],
              (nlohmann::json{{"name", "WM_SIZE"}, {"number", 5}, {"hex", "0x0005"}, {"file", root()}, {"line", nullptr},
                              {"conditions", nullptr}}));
    EXPECT_EQ(doc["queries"][1]["note"], "system range 0x0000-0x03FF");

    r = run({"--json", "-n", "mouse"});
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(doc["queries"][0]["kind"], "name");
    EXPECT_EQ(doc["queries"][0]["messages"].size(), 2u);

    // A list answers no operand, so its query is null. Its two messages are windows.h's own
    // WM_NULL and WM_SIZE, the same rows as the plain -l.
    r = run({"-l", "--json"});
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["queries"][0]["query"], nullptr);
    EXPECT_EQ(doc["queries"][0]["kind"], "list");
    EXPECT_EQ(doc["queries"][0]["messages"].size(), 2u);
}

TEST_F(MsgscoutIndex, JsonKeepsNamesThatAreNotUtf8)
{
    // The byte FF can't occur in UTF-8, and a JSON string can't carry it. The name is shown with
    // the replacement character, and name_bytes keeps the real bytes in hexadecimal: 57 4d 5f ff.
    // The cache gave the table and a plain number doesn't read the index, so no header is listed.
    writeCache({{0x0001, "WM_\xFF"}});
    const ProgramRun r = run({"--json", "1"});
    const auto doc = nlohmann::json::parse(r.out);
    const auto& message = doc["queries"][0]["messages"][0];
    EXPECT_EQ(message["name"], "WM_\xEF\xBF\xBD");  // U+FFFD
    EXPECT_EQ(message["name_bytes"], "574d5fff");
    EXPECT_EQ(doc["table"]["source"], "cache");
    EXPECT_EQ(doc["headers"], nlohmann::json::array());
}

TEST_F(MsgscoutIndex, JsonWritesTheLastC1ControlAsAnEscape)
{
    // U+009F, the block's last: escaped as \u009f like U+0080, and one character, not two bytes.
    writeCache({{0x0001, "WM_\xC2\x9F" "END"}, {0x0002, "WM_\xC2\xA0" "NBSP"}});
    const ProgramRun r = run({"--json", "1", "2"});
    EXPECT_NE(r.out.find(R"("name": "WM_\u009fEND")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\": \"WM_\xC2\xA0NBSP\""), std::string::npos) << r.out;  // U+00A0 is no control
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["queries"][0]["messages"][0]["name"], "WM_\xC2\x9F" "END");
    // name_bytes is for names that had to be altered. C2 9F is valid UTF-8, so the escaped name
    // comes back whole and needs no second copy.
    EXPECT_FALSE(doc["queries"][0]["messages"][0].contains("name_bytes"));
}

TEST_F(MsgscoutIndex, ConditionsAreAFourthColumnAndAJsonMember)
{
    write("local.h",
          "#ifndef NOLISTVIEW\n"
          "#define LVM_FIRST 0x1000\n"
          "#if (_WIN32_IE >= 0x0300) || defined(ALL)\n"
          "#define LVM_GETITEMA (LVM_FIRST+5)\n"
          "#else\n"
          "#define LVM_GETITEMA (LVM_FIRST+6)\n"
          "#endif\n"
          "#endif\n"
          "#define LVM_\tTAB 7\n");
    // The rows for 0x0401 end in a tab with nothing after it. The fourth column is present even
    // when empty, so a script that splits on tabs finds the same number of fields in each row.
    ProgramRun r = run({"--conditions", "-a", "1005", "1006", "401"});
    EXPECT_EQ(r.out,
              "LVM_GETITEMA\t0x1005\tlocal.h:4\t!defined(NOLISTVIEW) && ((_WIN32_IE >= 0x0300) || defined(ALL))\n"
              "LVM_GETITEMA\t0x1006\tlocal.h:6\t!defined(NOLISTVIEW) && !((_WIN32_IE >= 0x0300) || defined(ALL))\n"
              "EM_SETSEL\t0x0401\tinc/WINUSER.H:5\t\n"
              "SB_SETTEXTA\t0x0401\tinc/WINUSER.H:7\t\n");
    EXPECT_EQ(r.status, 0);
    // -n's rows get the same columns, so that the conditions are the fourth in both.
    r = run({"--conditions", "-n", "LVM_GETITEMA", "WM_NULL"});
    EXPECT_EQ(r.out,
              "LVM_GETITEMA\t0x1005\tlocal.h:4\t!defined(NOLISTVIEW) && ((_WIN32_IE >= 0x0300) || defined(ALL))\n"
              "LVM_GETITEMA\t0x1006\tlocal.h:6\t!defined(NOLISTVIEW) && !((_WIN32_IE >= 0x0300) || defined(ALL))\n"
              "WM_NULL\t0x0000\twindows.h:2\t\n");
    r = run({"-n", "LVM_GETITEMA"});
    EXPECT_EQ(r.out, "LVM_GETITEMA\t0x1005\nLVM_GETITEMA\t0x1006\n");  // without it, as before

    // JSON carries the conditions without being asked; the --conditions option concerns the
    // columns of the plain output.
    const auto doc = nlohmann::json::parse(run({"--json", "-a", "1006"}).out);
    EXPECT_EQ(doc["queries"][0]["messages"][0]["conditions"],
              "!defined(NOLISTVIEW) && !((_WIN32_IE >= 0x0300) || defined(ALL))");

    // A plain number is answered from the table, which has no conditions to show, so the
    // combination is refused as a usage error.
    r = run({"--conditions", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--conditions goes with --all or --name"), std::string::npos) << r.err;
}

TEST_F(MsgscoutIndex, VerboseSaysWhyAFamilyNameHasNoValue)
{
    // The first two names have a known family's prefix, HDM_ and TB_, so a missing value is worth
    // a word under -v. The third is just as undefined but belongs to no family, and must not be
    // mentioned.
    write("local.h",
          "#define HDM_TRANSLATEACCELERATOR CCM_TRANSLATEACCELERATOR\n"
          "#define TB_SIZE sizeof(TBBUTTON)\n"
          "#define NOT_A_FAMILY UNDEFINED_TOO\n");
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.err, "");
    r = run({"-v", "-a", "5"});
    // Searched for, not compared whole, because the skipped nosuch.h of inc/WINUSER.H is on stderr
    // as well.
    EXPECT_NE(r.err.find("msgscout: local.h:1: HDM_TRANSLATEACCELERATOR has no value (undefined name "
                         "CCM_TRANSLATEACCELERATOR), not listed\n"
                         "msgscout: local.h:2: TB_SIZE has no value (sizeof, an operator the evaluator does not "
                         "take), not listed\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("NOT_A_FAMILY"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutIndex, AnIncludeBrokenByALineEndIsReportedNotDropped)
{
    write("windows.h", "#define WM_SIZE 0x0005\n#include \"win\nuser.h\"\n#include <commctrl.h\n");
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\twindows.h:1\n");
    EXPECT_EQ(r.err,
              "msgscout: windows.h:2: #include \"win skipped: the name has no closing '\"' on its line\n"
              "msgscout: windows.h:4: #include <commctrl.h skipped: the name has no closing '>' on its line\n");
    EXPECT_EQ(r.status, 0);
    const auto doc = nlohmann::json::parse(run({"--json", "-a", "5"}).out);
    EXPECT_EQ(doc["skipped"][0], (nlohmann::json{{"include", "win"}, {"angled", false}, {"file", "windows.h"},
                                                 {"line", 2}, {"reason", "unclosed"}}));
}

TEST_F(MsgscoutIndex, ACacheWithoutAHeaderAnswersFromTheTableAndSaysSoUnderVerbose)
{
    // With windows.h gone there is no root to read an index from, but that isn't an error: the
    // table answers, its place is the cache file, and the status stays 0. The reason is told under
    // -v alone.
    writeCache({{0x0005, "WM_SIZE"}});
    fs::remove(dir / "windows.h");
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\tmsgscout.jnk\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run({"-v", "-n", "size"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\n");
    EXPECT_EQ(r.err, "msgscout: no windows.h in the current directory or along INCLUDE: only the table's names\n");
}

TEST_F(MsgscoutIndex, BadTreesGetAClearWordAndNeverAHang)
{
    // A FIFO and a directory where headers should be, and a loop of includes.
    write("windows.h", std::string(windowsH) + "#include \"fifo.h\"\n#include \"dir.h\"\n#include \"windows.h\"\n");
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. The
    // program must see that it is no regular file before it reads, or this test would never end.
    ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0600), 0);
    fs::create_directory(dir / "dir.h");
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_EQ(r.err,
              "msgscout: " + root() + ":6: #include \"fifo.h\" cannot be read (not a regular file), skipped\n"
              "msgscout: " + root() + ":7: #include \"dir.h\" cannot be read (not a regular file), skipped\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(MsgscoutIndex, AWindowsHThatIsNoFileIsSkippedWithNoPlaceInJson)
{
    // The table comes from the cache; the index's own root cannot be read, and
    // no file or line included it.
    writeCache({{0x0005, "WM_SIZE"}});
    // The file has to go first, as a directory can't be created under a name that is taken.
    fs::remove(dir / "windows.h");
    fs::create_directory(dir / "windows.h");
    const ProgramRun r = run({"--json", "-a", "5"});
    EXPECT_EQ(r.status, 0);
    const auto doc = nlohmann::json::parse(r.out);
    // The rest of the tree is read all the same.
    EXPECT_EQ(doc["skipped"], nlohmann::json::parse(R"([{"include": "windows.h", "angled": false, "file": null,
                                                         "line": null, "reason": "unreadable"},
                                                        {"include": "nosuch.h", "angled": true, "file": "inc/WINUSER.H",
                                                         "line": 9, "reason": "missing"}])"));
    EXPECT_EQ(doc["queries"][0]["messages"][0]["file"], "msgscout.jnk");
}

TEST_F(MsgscoutIndex, ATenThousandDeepAliasChainAndAHundredMegabyteLine)
{
    // WM_A0 is 0x0400+3, and each later name is an alias of the one before, so WM_A10000 must come
    // out as 0x0403 after ten thousand steps. Resolving with one nested call per alias would put
    // that whole depth on the stack.
    std::string chain = "#define WM_A0 (WM_USER+3)\n";
    for (int i = 1; i <= 10000; ++i)
        chain += "#define WM_A" + std::to_string(i) + " WM_A" + std::to_string(i - 1) + "\n";
    chain += "#define WM_LOOP WM_LOOP\n";
    // A single line of 104,857,600 digits, far beyond any message number, so WM_HUGE has no value.
    // WM_AFTER on the next line proves that the reader got past it. WM_LOOP names itself and must
    // end as not found, not run for ever.
    chain += "#define WM_HUGE " + std::string(100u << 20, '1') + "\n";
    chain += "#define WM_AFTER 0x0403 /* still read */\n";
    write("local.h", chain);
    ProgramRun r = run({"-n", "WM_A10000", "WM_AFTER", "WM_LOOP", "WM_HUGE"});
    EXPECT_EQ(r.out, "WM_A10000\t0x0403\nWM_AFTER\t0x0403\n");
    EXPECT_EQ(r.err, "msgscout: 'WM_LOOP': Message Not Found!\nmsgscout: 'WM_HUGE': Message Not Found!\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(MsgscoutIndex, AllConflictsWithListAndName)
{
    // -a, -l and -n each choose what kind of question is asked, so two of them together are a
    // usage error, as is -a with nothing to look up.
    for (const auto& args : {std::vector<std::string>{"-a", "-l"}, std::vector<std::string>{"-a", "-n", "x"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cannot be used together"), std::string::npos) << r.err;
    }
    const ProgramRun r = run({"-a"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing operand"), std::string::npos);
}

// Headers windows.h does not include: commctrl.h, vfw.h and the like.
TEST_F(MsgscoutIndex, AllAndNameReadTheWholeTreeUnlessIncludedOnly)
{
    // Neither new header includes the one that defines its base. LVM_FIRST comes from local.h and
    // WM_USER from inc/WINUSER.H, so values must be worked out over all the headers read:
    // 0x1000+45 is 0x102d.
    write("inc/commctrl.h", "#define TB_ENABLEBUTTON (WM_USER + 1)\n#define LVM_GETITEMTEXTA (LVM_FIRST + 45)\n");
    write("inc/sub/vfw.h", "#define WM_CAP_START WM_USER\n#define WM_CAP_GET_CAPSTREAMPTR (WM_CAP_START + 1)\n");
    write("notes/other.h", "#define WM_NOT_READ 0x0401\n");  // below windows.h's folder, which is no INCLUDE folder
    ProgramRun r = run({"-a", "0x401"});
    EXPECT_EQ(r.out,
              "EM_SETSEL\t0x0401\tinc/WINUSER.H:5\n"
              "SB_SETTEXTA\t0x0401\tinc/WINUSER.H:7\n"
              "TB_ENABLEBUTTON\t0x0401\tinc/commctrl.h:1\n"
              "WM_CAP_GET_CAPSTREAMPTR\t0x0401\tinc/sub/vfw.h:2\n");
    r = run({"-n", "lvm_getitemt*"});
    EXPECT_EQ(r.out, "LVM_GETITEMTEXTA\t0x102d\n");
    const auto doc = nlohmann::json::parse(run({"--json", "-a", "401"}).out);
    // The files windows.h reaches come first, in include order. Those found by walking the INCLUDE
    // folder follow, subfolders included, and notes/other.h is absent because it lies outside that
    // folder.
    EXPECT_EQ(doc["headers"], (nlohmann::json{root(), "inc/WINUSER.H", "local.h", "inc/commctrl.h", "inc/sub/vfw.h"}));

    r = run({"--included-only", "-a", "0x401"});
    EXPECT_EQ(r.out, "EM_SETSEL\t0x0401\tinc/WINUSER.H:5\nSB_SETTEXTA\t0x0401\tinc/WINUSER.H:7\n");
}

TEST_F(MsgscoutIndex, TheIndexIsKeptInTheCacheFolderAndForgottenOnRequest)
{
    const fs::path folder = dir / ".cache/msgscout";
    // Counts the kept index files by extension. The folder is looked for first, since it doesn't
    // exist before the first index is kept and directory_iterator would throw.
    auto keptFiles = [&] {
        std::size_t n = 0;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                n += entry.path().extension() == ".msgscout" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(run({"5"}).status, 0);
    EXPECT_EQ(keptFiles(), 0u);  // plain numbers and the list never touch it
    EXPECT_EQ(run({"-l"}).status, 0);
    EXPECT_EQ(keptFiles(), 0u);
    EXPECT_EQ(run({"--no-index", "-a", "5"}).out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_EQ(keptFiles(), 0u);
    EXPECT_EQ(run({"-a", "5"}).out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_EQ(keptFiles(), 1u);
    EXPECT_FALSE(fs::exists(dir / "msgscout.jnk"));
    // The narrower question has an index of its own beside the first, so an answer for the whole
    // tree is never given from the smaller set of headers, or the other way round.
    run({"--included-only", "-a", "5"});
    EXPECT_EQ(keptFiles(), 2u);

    // XDG_CACHE_HOME when it is absolute; a relative one is ignored.
    EXPECT_EQ(runIn({"HOME=" + dir.string(), "XDG_CACHE_HOME=" + (dir / "xdg").string(), "INCLUDE=inc"}, {"-a", "5"})
                  .status,
              0);
    EXPECT_TRUE(fs::exists(dir / "xdg/msgscout"));
    // Runs start in dir, so a relative setting that was honoured would show up as dir/rel.
    runIn({"HOME=" + dir.string(), "XDG_CACHE_HOME=rel", "INCLUDE=inc"}, {"-a", "5"});
    EXPECT_FALSE(fs::exists(dir / "rel"));

    // Forgetting is silent and clears both files at once. It takes no operand, so asking for a
    // number in the same call is a usage error.
    r_ = run({"--forget-index"});
    EXPECT_EQ(r_.status, 0);
    EXPECT_EQ(r_.out + r_.err, "");
    EXPECT_EQ(keptFiles(), 0u);
    EXPECT_EQ(run({"--forget-index", "5"}).status, 2);
}

TEST_F(MsgscoutIndex, WithNowhereToKeepItTheAnswerComesAndVerboseSaysWhy)
{
    // A regular file takes the name of the folder, so creating .cache/msgscout below it fails. Not
    // being able to keep the index costs speed but no answer: output and status are as usual, and
    // the reason appears under -v.
    write(".cache", "a file where the folder would be");
    ProgramRun r = run({"-a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_EQ(r.err, "");
    r = run({"-v", "-a", "5"});
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_NE(r.err.find("msgscout: the header index was read afresh and not kept: cannot make " + dir.string() +
                         "/.cache/msgscout: Not a directory\n"),
              std::string::npos)
        << r.err;
    r = runIn({"INCLUDE=inc"}, {"-v", "-a", "5"});  // no HOME at all
    EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n");
    EXPECT_NE(r.err.find("not kept: no HOME, and no absolute XDG_CACHE_HOME, to keep it in\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// A HOME or XDG_CACHE_HOME that names a folder that does not exist is never
// made: only the cache folder and ours in it are. With nowhere an index could
// have been kept, --forget-index has nothing to do.
TEST_F(MsgscoutIndex, NoFolderAboveTheCacheIsEverMade)
{
    // The parent, gone, is missing in both settings. Creating folders all the way down would
    // succeed here, so the check that gone still doesn't exist is what catches it.
    for (const std::string& setting : {"HOME=" + (dir / "gone/home").string(),
                                       "XDG_CACHE_HOME=" + (dir / "gone/cache").string()}) {
        const ProgramRun r = runIn({setting, "INCLUDE=inc"}, {"-v", "-a", "5"});
        EXPECT_EQ(r.out, "WM_SIZE\t0x0005\t" + root() + ":3\n") << setting;
        EXPECT_NE(r.err.find("not kept: cannot make " + dir.string() + "/gone/"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(fs::exists(dir / "gone")) << setting;
    }
    const ProgramRun forget = runIn({}, {"--forget-index"});
    EXPECT_EQ(forget.status, 0);
    EXPECT_EQ(forget.out + forget.err, "");
}

TEST_F(MsgscoutIndex, ATableTooFullForTheWindowStillLetsTheIndexAnswer)
{
    write("windows.h", test_support::headerTooFullForTheTable());
    ProgramRun r = run({"-a", "0x7fff"});
    EXPECT_EQ(r.out, "WM_N32767\t0x7fff\t" + root() + ":32768\n");
    EXPECT_EQ(r.status, 0);
    r = run({"-n", "WM_N3279?"});
    // The question mark covers WM_N32790 to WM_N32799. All ten rows have equal length, so
    // comparing sizes amounts to counting them.
    EXPECT_EQ(r.out.size(), 10 * std::string("WM_N32790\t0x8016\n").size());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(run({"5"}).status, 3);  // the table's own answers still have no table
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which reserves far more address space than the limit allows, so
// the program couldn't start. The file comes to about 75 MB and would fit; it is the four million
// definitions held in memory that don't. Although windows.h answers 5, -a reads the whole tree, so
// the run must end with one line and status 3, not with a crash.
TEST_F(MsgscoutIndex, OutOfMemoryIsALineAndStatusThree)
{
    // Four million definitions in a header windows.h does not include: more
    // than a 256 MB address space holds once read.
    std::string huge;
    huge.reserve(60u << 20);
    for (int i = 0; i < 4'000'000; ++i)
        huge += "#define X" + std::to_string(i) + " 1\n";
    write("inc/huge.h", huge);
    const ProgramRun r = runIn({"HOME=" + dir.string(), "INCLUDE=inc"}, {"-a", "5"}, {"/usr/bin/prlimit", "--as=268435456"});
    EXPECT_EQ(r.err, "msgscout: out of memory\n");
    EXPECT_EQ(r.status, 3);
}
#endif

}  // namespace
