// The built msgscout's kept index answering for the table as well: with no
// msgscout.jnk, -a, -n, -x and -N take the table a kept index holds instead
// of scanning windows.h and its includes again, and a change to any header
// that scan reads is noticed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "run_program.h"
#include "table/cache_file.h"
#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// windows.h of the new kind: no message of its own, so the table's scan
// follows its includes (later.h is not there at first).
const char windowsH[] =
    "/* windows.h */\n"
    "#include <msgs.h>\n"
    "#include <later.h>\n";

// The table's scan reads a number up to what is not a digit, the index
// takes no such value: the odd one is the table's alone.
const char msgsH[] =
    "#define WM_USER 0x0400\n"
    "#define WM_FIRSTOWN 0x0401\n"
    "#define WM_SIZE 0x0005\n"
    "#define WM_ODD 0x0300zz\n";

// Not included: the index reads it for the whole tree, the table's scan not.
const char otherH[] =
    "#define WM_USER 0x0400\n"
    "#define TB_ENABLEBUTTON (WM_USER+1)\n"
    "#define TB_CHECKBUTTON (WM_USER+2)\n";

class MsgscoutKeptTable : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "home");
        write("inc/windows.h", windowsH);
        write("inc/msgs.h", msgsH);
        write("inc/other.h", otherH);
        setTime("inc", 1'500'000'000);
    }

    // Written with a time well in the past: a stamp that close to the
    // reading is never trusted, so a test of "still holds" needs older files.
    void write(const std::string& relative, const std::string& bytes, long seconds = 1'500'000'000)
    {
        temp.write(relative, bytes);
        setTime(relative, seconds);
    }

    void setTime(const std::string& relative, long seconds)
    {
        const utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime((dir / relative).c_str(), &times), 0);
    }

    // wrapper: a program and its leading arguments to run msgscout under.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {})
    {
        ProgramSetting setting;
        setting.directory = dir / "run";
        setting.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + (dir / "home").string(),
                               "XDG_CACHE_HOME=" + (dir / "home/cache").string(), "INCLUDE=" + inc()};
        setting.environment = withSanitizerSettings(std::move(setting.environment));
        return runProgramUnder(wrapper, MSGSCOUT_EXE, args, setting);
    }

    std::string keptBytes() const
    {
        std::ifstream in(keptFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string inc() const { return (dir / "inc").string(); }

    // The one kept index file, or an empty path.
    fs::path keptFile() const
    {
        const fs::path folder = dir / "home/cache/msgscout";
        if (!fs::exists(folder))
            return {};
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".msgscout")
                return e.path();
        return {};
    }

    // Which file the kept index is: a rebuild renames a new one over it.
    ino_t keptInode() const
    {
        struct stat info{};
        return ::stat(keptFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    StoredIndex kept() const { return decodeIndex(keptBytes()); }

    void forget() { fs::remove_all(dir / "home/cache"); }

    test_support::TempDir temp{"kept-table"};
    fs::path dir = temp.path();
};

TEST_F(MsgscoutKeptTable, AWarmAnswerIsTheColdOneWithTheTablesNameFirst)
{
    const std::vector<std::vector<std::string>> questions = {
        {"-a", "0x401"},
        {"-a", "0x401", "--json"},
        {"-n", "*", "--conditions"},
        {"-v", "-a", "5"},
        {"-a", "WM_FIRSTOWN"},
        {"-n", "TB_*", "--json"},
        {"-x", "0x111", "03000065", "00010234"},
        {"-N", "FFFFFFF4"},
        {"-a", "0x401", "--included-only"},
        {"-a", "0x7777"},
        {"-a", "0x300"},
        {"-n", "WM_ODD", "--json"},
    };
    for (const std::vector<std::string>& args : questions) {
        forget();
        const ProgramRun cold = run(args);
        const ino_t built = keptInode();
        const ProgramRun warm = run(args);
        const std::string what = args[0] + ' ' + args[1];
        EXPECT_EQ(warm.out, cold.out) << what;
        EXPECT_EQ(warm.err, cold.err) << what;
        EXPECT_EQ(warm.status, cold.status) << what;
        EXPECT_NE(built, 0u) << what;
        EXPECT_EQ(keptInode(), built) << what << ": the warm run built the index again";
    }

    forget();
    const ProgramRun cold = run({"-a", "0x401"});
    const std::string first = "WM_FIRSTOWN\t0x0401\t" + inc() + "/msgs.h:2\n";
    EXPECT_EQ(cold.out, first + "TB_ENABLEBUTTON\t0x0401\t" + inc() + "/other.h:2\n");
    EXPECT_EQ(run({"-a", "0x401"}).out, cold.out);
    EXPECT_EQ(run({"-a", "0x300"}).out, "WM_ODD\t0x0300\t" + inc() + "/windows.h\n");  // the table's source
    // The table is in the kept index, as the scan filed it.
    const StoredIndex stored = kept();
    ASSERT_TRUE(stored.table.has_value());
    EXPECT_EQ(stored.table->header, inc() + "/windows.h");
    std::vector<std::pair<WORD, std::string>> entries = stored.table->entries;
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<WORD, std::string>>{
                           {0x0005, "WM_SIZE"}, {0x0300, "WM_ODD"}, {0x0400, "WM_USER"}, {0x0401, "WM_FIRSTOWN"}}));
}

TEST_F(MsgscoutKeptTable, AnEditedAddedOrRemovedHeaderOfTheScanIsNoticed)
{
    EXPECT_EQ(run({"-a", "0x401"}).out.substr(0, 12), "WM_FIRSTOWN\t");
    ino_t built = keptInode();
    EXPECT_EQ(run({"-a", "0x401"}).out.substr(0, 12), "WM_FIRSTOWN\t");
    EXPECT_EQ(keptInode(), built);

    // Edited in place, to the same size, with a time of its own.
    std::string edited = msgsH;
    edited.replace(edited.find("FIRSTOWN"), 8, "OTHEROWN");
    write("inc/msgs.h", edited, 1'500'000'100);
    ProgramRun r = run({"-a", "0x401"});
    EXPECT_EQ(r.out, "WM_OTHEROWN\t0x0401\t" + inc() + "/msgs.h:2\nTB_ENABLEBUTTON\t0x0401\t" + inc() + "/other.h:2\n");
    EXPECT_NE(keptInode(), built);
    built = keptInode();
    EXPECT_EQ(run({"-a", "0x401"}).out, r.out);
    EXPECT_EQ(keptInode(), built);

    // Added: the include that was missing.
    write("inc/later.h", "#define WM_LATER 0x0402\n");
    setTime("inc", 1'500'000'200);  // a folder's time changes with its listing; set, it is still another
    r = run({"-a", "0x402"});
    EXPECT_EQ(r.out, "WM_LATER\t0x0402\t" + inc() + "/later.h:1\nTB_CHECKBUTTON\t0x0402\t" + inc() + "/other.h:3\n");
    EXPECT_EQ(run({"-a", "0x402"}).out, r.out);

    // Removed: its names go from the table and from the index.
    fs::remove(dir / "inc/msgs.h");
    setTime("inc", 1'500'000'300);
    r = run({"-a", "0x401"});
    EXPECT_EQ(r.out, "TB_ENABLEBUTTON\t0x0401\t" + inc() + "/other.h:2\n");
    EXPECT_EQ(run({"-a", "0x401"}).out, r.out);
}

TEST_F(MsgscoutKeptTable, ACacheFileStillGivesTheTable)
{
    run({"-a", "0x401"});
    const ino_t built = keptInode();
    storeCache(dir / "run" / cacheFileName, *test_support::tableFromPairs({{0x0401, "WM_FROMCACHE"}}));
    const std::string fromCache = "WM_FROMCACHE\t0x0401\tmsgscout.jnk\n"
                                  "WM_FIRSTOWN\t0x0401\t" + inc() + "/msgs.h:2\n"
                                  "TB_ENABLEBUTTON\t0x0401\t" + inc() + "/other.h:2\n";
    ProgramRun r = run({"-a", "0x401"});
    EXPECT_EQ(r.out, fromCache);
    EXPECT_EQ(r.status, 0);
    // A damaged cache is said so, and the kept table answers in its place.
    write("run/msgscout.jnk", "not a cache");
    r = run({"-a", "0x401"});
    EXPECT_EQ(r.out.substr(0, 12), "WM_FIRSTOWN\t");
    EXPECT_NE(r.err.find("msgscout.jnk is damaged"), std::string::npos) << r.err;
    fs::remove(dir / "run/msgscout.jnk");
    EXPECT_EQ(run({"-a", "0x401"}).out.substr(0, 12), "WM_FIRSTOWN\t");
    EXPECT_EQ(keptInode(), built);

    // An index first built while a cache gave the table keeps the scan's
    // table too, made without a word, for the lookups after the cache is gone.
    forget();
    storeCache(dir / "run" / cacheFileName, *test_support::tableFromPairs({{0x0401, "WM_FROMCACHE"}}));
    r = run({"-a", "0x401"});
    EXPECT_EQ(r.out, fromCache);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(kept().table.has_value());
    EXPECT_EQ(kept().table->header, inc() + "/windows.h");
    fs::remove(dir / "run" / cacheFileName);
    forget();  // the answer a cold lookup with no cache gives
    const ProgramRun cold = run({"-a", "0x401"});
    storeCache(dir / "run" / cacheFileName, *test_support::tableFromPairs({{0x0401, "WM_FROMCACHE"}}));
    forget();
    run({"-a", "0x401"});
    const ino_t quietlyBuilt = keptInode();
    fs::remove(dir / "run" / cacheFileName);
    r = run({"-a", "0x401"});
    EXPECT_EQ(r.out, cold.out);
    EXPECT_EQ(r.err, cold.err);
    EXPECT_EQ(keptInode(), quietlyBuilt);
}

TEST_F(MsgscoutKeptTable, TheScansWordsComeBeforeTheIndexsColdAndWarm)
{
    // The table's scan runs beside the index's reading and here fails while
    // the reading goes on (a table too full): its words still come first,
    // the index's after, and the answer is the index's, cold and warm alike
    // (a failed scan is not kept, so the warm lookup scans again).
    write("inc/msgs.h", test_support::headerTooFullForTheTable());
    const std::string tooFull =
        "msgscout: windows.h defines more message numbers than the table can hold (32767)\n";
    const std::string missing = "msgscout: " + inc() + "/windows.h:3: #include <later.h> not found, skipped\n";
    for (const char* when : {"cold", "warm"}) {
        const ProgramRun r = run({"-v", "-a", "0x7fff"});
        EXPECT_EQ(r.out, "WM_N32767\t0x7fff\t" + inc() + "/msgs.h:32768\n") << when;
        EXPECT_EQ(r.err, tooFull + missing) << when;
        EXPECT_EQ(r.status, 0) << when;
    }

    // A windows.h that does not open: the scan's line, then the index's.
    forget();
    fs::remove(dir / "inc/windows.h");
    ASSERT_EQ(::mkfifo((dir / "inc/windows.h").c_str(), 0600), 0);
    const std::string unopened = "msgscout: " + inc() + "/windows.h: File could not be opened\n"
                                 "msgscout: " + inc() + "/windows.h cannot be read (not a regular file), skipped\n";
    for (const char* when : {"cold", "warm"}) {
        const ProgramRun r = run({"-a", "5"});
        EXPECT_EQ(r.out, "") << when;
        EXPECT_EQ(r.err, unopened) << when;
        EXPECT_EQ(r.status, 3) << when;
    }
}

TEST_F(MsgscoutKeptTable, WithNoThreadToBeHadTheAnswerWordsAndFileAreTheSame)
{
    // No thread can be started: the table's scan runs first on the
    // program's own thread, and so does everything else.
    const std::vector<std::string> noThreads = {MSGSCOUT_WITHOUT_THREADS};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-a", "0x401"}, std::vector<std::string>{"-n", "*", "--json"}}) {
        forget();
        const ProgramRun threads = run(args);
        const std::string keptWithThreads = keptBytes();
        forget();
        const ProgramRun alone = run(args, noThreads);
        EXPECT_EQ(alone.out, threads.out);
        EXPECT_EQ(alone.err, threads.err);
        EXPECT_EQ(alone.status, threads.status);
        EXPECT_FALSE(keptWithThreads.empty());
        EXPECT_EQ(keptBytes(), keptWithThreads);
        EXPECT_EQ(run(args).out, threads.out);  // and warm from what it kept
    }
}

}  // namespace
