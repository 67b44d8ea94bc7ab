// msgscout.jnk on disk: what counts as missing, and that a store is all or nothing.
#include "table/cache_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "table/exceptions.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/temp_dir.h"
#include "tests/table/cache_fixtures.h"
#include "tests/table/temp_files.h"

namespace fs = std::filesystem;
using test_support::tableFromPairs;
using cache_fixtures::numberedTable;
using cache_fixtures::workedExample;
using test_support::walkOf;
using temp_files::openDescriptors;
using temp_files::readFile;
using temp_files::writeFile;
using ::testing::ElementsAre;

namespace {

// Gives a test its own directory and the path of a cache in it that does not exist yet. Tests put
// files, links or directories at that path, call storeCache or loadCache, and then check both the
// cache and the directory's listing.
class CacheFile : public ::testing::Test {
protected:
    // What the directory holds, so a temporary file left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir))
            result.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted for comparison with a
        // fixed list.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Stores a table of 5,000 records in a child whose files may not pass 4 KB,
    // so the write fails half-way as on a full disk. The child's exit status:
    // 0 when the store failed with an error that expected accepts, 1 when it
    // stored, 2 for another file error, 3 for any other failure.
    int storeWithFileSizeLimit(const std::function<bool(const CFileException&)>& expected) const
    {
        // The table is built before the fork, so the child has little to do but store. With 5,000
        // records the file needs at least 33 + 5 * 5000 = 25033 bytes, well past the limit of
        // 4096.
        auto pMap = numberedTable(5000);
        const pid_t pid = ::fork();
        if (pid < 0)
            return -1;
        // The limit and the signal setting belong to the child alone and end with it. It leaves
        // through _exit, so it runs no destructors and does not delete the directory the parent
        // still uses.
        if (pid == 0) {
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // By default SIGXFSZ would kill the child at the limit. Once it is ignored, the write
            // fails with an error that the store can report.
            std::signal(SIGXFSZ, SIG_IGN);
            int code = 1;
            try {
                storeCache(cache, *pMap);
            } catch (const CFileException& e) {
                // The predicate runs in the child, so anything it changes is lost to the parent:
                // its verdict travels in the exit status alone.
                code = expected(e) ? 0 : 2;
            } catch (...) {
                code = 3;
            }
            ::_exit(code);
        }
        int status = 0;
        // A child that a signal ended has no exit status, so it gives -1 like a failed fork, a
        // value that no expected status equals.
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // The order of these three members matters: dir is initialised from temp and cache from dir.
    // The destructor of temp removes the directory with all that a test left in it.
    test_support::TempDir temp{"cache"};
    fs::path dir = temp.path();
    fs::path cache = dir / cacheFileName;
};

}  // namespace

TEST_F(CacheFile, StoredTableIsTheArchiveAndLoadsBack)
{
    auto pMap = tableFromPairs({{0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}});
    storeCache(cache, *pMap);
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));

    // The descriptors are counted again while the loaded table is still alive, so the load has to
    // close its file before it returns and not when the table goes.
    const std::size_t nOpen = openDescriptors();
    auto pLoaded = loadCache(cache);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(walkOf(*pLoaded).size(), 2u);
    EXPECT_EQ(openDescriptors(), nOpen);
}

// A cache larger than one read-ahead of the load: the archive's reads go on
// across each refill, records and names cut by a refill's edge among them,
// and every entry comes back as it was stored.
TEST_F(CacheFile, CacheOfManyReadAheadsLoadsBackEveryEntry)
{
    auto longNames = std::make_unique<CMapWordToOb>();
    for (int i = 0; i < 400; ++i) {
        auto pRecord = std::make_unique<CMessages>();
        // The lengths run from 254 at i = 0 (3 + 250 + 0 + 1) to 275 at i = 119 (3 + 250 + 19 +
        // 3), so the file mixes the last one-byte length with three-byte ones. The number at the
        // end makes the names differ.
        pRecord->messageText = "WM_" + std::string(250 + i % 20, static_cast<char>('A' + i % 26)) + std::to_string(i);
        // The highest key is 1024 + 399 * 37 = 15787, so the cast to WORD loses nothing and the
        // 400 keys stay distinct.
        longNames->SetAt(static_cast<WORD>(0x0400 + i * 37), std::move(pRecord));  // names past 254 bytes: long-form lengths
    }
    struct Case {
        const char* what;
        std::unique_ptr<CMapWordToOb> table;
    };
    Case cases[] = {
        {"3,000 short names", numberedTable(3000)},
        {"12,345 short names", numberedTable(12345)},
        {"as many records as a cache holds", numberedTable(32762)},
        {"400 names of 270 bytes", std::move(longNames)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeCache(cache, *c.table);
        // This guards the premise of the test: if nAhead grows beyond one of these files, the case
        // no longer crosses a refill and needs a larger table.
        ASSERT_GT(fs::file_size(cache), CReadAheadFile::nAhead);
        auto pLoaded = loadCache(cache);
        ASSERT_NE(pLoaded, nullptr);
        auto stored = walkOf(*c.table);
        auto loaded = walkOf(*pLoaded);
        // A loaded table may walk in another order than the one stored, so entries are compared in
        // sorted order.
        std::sort(stored.begin(), stored.end());
        std::sort(loaded.begin(), loaded.end());
        ASSERT_EQ(loaded.size(), stored.size());
        // Comparing entry by entry stops at the first difference and names it, where comparing
        // whole vectors would print thousands of entries.
        for (std::size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(loaded[i], stored[i]) << "entry " << i << " of " << stored.size();
    }
}

TEST_F(CacheFile, NewCacheTakesItsPermissionsFromTheUmask)
{
    // The umask belongs to the whole process, so it is put back before the assertions, which may
    // leave the test early.
    const mode_t old = ::umask(027);
    storeCache(cache, *tableFromPairs({}));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CacheFile, StoreReplacesAnEarlierCache)
{
    // The old file is much longer than the new one, so any tail left from writing over it would
    // show in the size of 20.
    writeFile(cache, std::vector<BYTE>(5000, 0xAB));
    storeCache(cache, *tableFromPairs({}));
    EXPECT_EQ(readFile(cache).size(), 20u);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, WhatCannotBeOpenedAsAFileCountsAsMissing)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // These count as no cache and must give a null pointer, not an exception. The FIFO has no
    // writer, so a plain blocking open for reading would hang the test there.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO, which must not block the start", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"a dangling symlink", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and not its target, so the case with /dev/null
        // leaves the device alone.
        fs::remove_all(cache);
        c.make(cache);
        EXPECT_EQ(loadCache(cache), nullptr);
    }
}

TEST_F(CacheFile, UnreadableCacheThrowsAndIsClosed)
{
    // Without its last byte the example has 58 bytes and breaks off inside a text, so the load
    // fails with the file open and part of the table built.
    writeFile(cache, {workedExample.begin(), workedExample.end() - 1});
    const std::size_t nOpen = openDescriptors();
    try {
        loadCache(cache);
        FAIL() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_STREQ(e.what(), "the file ends before the table is complete");
    }
    // The exception must not leave the cache's descriptor open.
    EXPECT_EQ(openDescriptors(), nOpen);
}

TEST_F(CacheFile, StoreIntoAMissingDirectoryFailsAndCreatesNothing)
{
    // The parent directory of the cache does not exist, and the store has to report that, not
    // create it.
    const fs::path missing = dir / "missing";
    try {
        storeCache(missing / cacheFileName, *tableFromPairs({{0x0001, "WM_CREATE"}}));
        FAIL() << "stored";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(names().empty());
}

TEST_F(CacheFile, FailedStoresLeaveTheEarlierCacheAsItWas)
{
    writeFile(cache, workedExample);
    try {
        // One record more than a store allows. The index runs out close to the end, long after the
        // first buffers of 512 bytes have gone out, so those must not have gone into the earlier
        // cache.
        storeCache(cache, *numberedTable(32763));
        FAIL() << "stored";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, StoreThatRunsOutOfRoomLeavesTheEarlierCacheAsItWas)
{
    writeFile(cache, workedExample);
    // Writing past the file size limit has to be reported with the same cause as a full disk.
    EXPECT_EQ(storeWithFileSizeLimit([](const CFileException& e) { return e.m_cause == CFileException::diskFull; }),
              0)
        << "1: stored, 2: another file error, 3: another failure";
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, StoreOverADirectoryFailsAndLeavesIt)
{
    fs::create_directory(cache);
    // A file inside makes the directory non-empty and lets the test see that its contents survive
    // as well.
    writeFile(cache / "inside", {1, 2, 3});
    EXPECT_THROW(storeCache(cache, *tableFromPairs({{0x0001, "WM_CREATE"}})), CFileException);
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_EQ(readFile(cache / "inside"), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, RelativeNameWorksInTheCurrentDirectory)
{
    const fs::path before = fs::current_path();
    // A bare file name has an empty parent path, so here the store and the load must both take the
    // current directory.
    fs::current_path(dir);
    storeCache(cacheFileName, *tableFromPairs({{0x0005, "WM_SIZE"}}));
    auto pLoaded = loadCache(cacheFileName);
    // The current directory belongs to the whole process and is restored before the first
    // assertion that can end the test.
    fs::current_path(before);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(walkOf(*pLoaded), (std::vector<std::pair<WORD, std::string>>{{0x0005, "WM_SIZE"}}));
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, StoreErrorsNameTheCacheNotItsTemporaryFile)
{
    const fs::path missing = dir / "missing" / cacheFileName;
    try {
        storeCache(missing, *tableFromPairs({{0x0001, "WM_CREATE"}}));
        FAIL() << "stored";
    } catch (const CFileException& e) {
        // The message gives the path the caller asked for and then the system's text for ENOENT.
        EXPECT_EQ(std::string(e.what()), "cannot create " + missing.string() + ": No such file or directory");
    }

    // A write that fails half-way.
    const std::string prefix = "cannot write " + cache.string() + ": ";
    EXPECT_EQ(storeWithFileSizeLimit([&prefix](const CFileException& e) {
                  // rfind with position 0 tests whether the message starts with the prefix. What
                  // follows is the system's own wording and is left open.
                  return std::string(e.what()).rfind(prefix, 0) == 0;
              }),
              0)
        << "1: stored, 2: the error names another file, 3: another failure";
}

TEST_F(CacheFile, ReplacedCacheKeepsItsMode)
{
    // 0444 comes last because writeFile in a later round could not open a read-only file as an
    // ordinary user. The case also shows that a store replaces a cache it could not write into.
    for (const mode_t mode : {0600u, 0604u, 0660u, 0444u}) {
        SCOPED_TRACE(mode);
        writeFile(cache, workedExample);
        ASSERT_EQ(::chmod(cache.c_str(), mode), 0);
        // Under this umask a file created with 0660 would end up as 0640, so the mode has to be
        // set on the new file explicitly to survive.
        const mode_t old = ::umask(022);
        storeCache(cache, *tableFromPairs({}));
        ::umask(old);
        struct stat st {};
        ASSERT_EQ(::stat(cache.c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits as well, so none of them may appear
        // either.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readFile(cache).size(), 20u);
    }
}

TEST_F(CacheFile, SymbolicLinkKeepsPointingAtTheCacheItNames)
{
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // makes the link(s) at cache, returns the file they end at
    };
    // Each case ends at a different place, and a relative target counts from the directory of the
    // link that holds it: ../two/end.jnk in one/ leads to two/end.jnk, not to a folder beside dir.
    const Case cases[] = {
        {"a relative link into another directory",
         [&] {
             fs::create_directories(dir / "kept");
             writeFile(dir / "kept" / "cache.bin", workedExample);
             fs::create_symlink("kept/cache.bin", cache);
             return dir / "kept" / "cache.bin";
         }},
        {"an absolute link",
         [&] {
             fs::create_directories(dir / "abs");
             writeFile(dir / "abs" / "c.jnk", workedExample);
             fs::create_symlink(dir / "abs" / "c.jnk", cache);
             return dir / "abs" / "c.jnk";
         }},
        {"a chain of two links, the second relative to its own directory",
         [&] {
             fs::create_directories(dir / "one");
             fs::create_directories(dir / "two");
             writeFile(dir / "two" / "end.jnk", workedExample);
             fs::create_symlink("../two/end.jnk", dir / "one" / "middle");
             fs::create_symlink("one/middle", cache);
             return dir / "two" / "end.jnk";
         }},
        {"a link to a file not yet there",
         [&] {
             fs::create_directories(dir / "later");
             fs::create_symlink("later/new.jnk", cache);
             return dir / "later" / "new.jnk";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory at the same path, so links and targets of the
        // case before cannot interfere.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path end = c.make();
        // read_symlink gives the text of the first link without following it, so the comparison
        // after the store shows whether that link was rewritten.
        const fs::path link = fs::read_symlink(cache);
        storeCache(cache, *tableFromPairs({{0x0005, "WM_SIZE"}}));
        ASSERT_TRUE(fs::is_symlink(cache));
        EXPECT_EQ(fs::read_symlink(cache), link);
        // One record with the text WM_SIZE takes 33 + 5 + 7 = 45 bytes. Finding them at the end of
        // the links shows that the store went through to the target.
        EXPECT_EQ(readFile(end).size(), 33u + 5 + 7);
        auto pLoaded = loadCache(cache);
        ASSERT_NE(pLoaded, nullptr);
        EXPECT_EQ(walkOf(*pLoaded), (std::vector<std::pair<WORD, std::string>>{{0x0005, "WM_SIZE"}}));
        // The search is recursive because a temporary file could have been made beside the target
        // in another directory. It looks at whole paths, but the /tmp/ ahead of the test's folder
        // has no dot and does not match.
        for (const auto& entry : fs::recursive_directory_iterator(dir))  // no temporary file left anywhere
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The kernel follows 40 links in one lookup: a chain of 40 loads and is stored
// through, one of 41 is missing for the load and refused by the store.
TEST_F(CacheFile, LinkChainsAsLongAsTheKernelFollowsLoadAndStoreAlike)
{
    for (const int nLinks : {40, 41}) {
        SCOPED_TRACE(std::to_string(nLinks) + " links");
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "end.jnk", workedExample);
        // cache -> link1 -> ... -> link(n-1) -> end.jnk: n links in all.
        std::string next = "end.jnk";
        // The links are made from the far end back, each pointing at the one made before. For 40
        // links the loop makes link39 to link1, and the cache itself is the fortieth.
        for (int i = nLinks - 1; i >= 1; --i) {
            const std::string name = "link" + std::to_string(i);
            fs::create_symlink(next, dir / name);
            next = name;
        }
        fs::create_symlink(next, cache);
        const bool followed = nLinks <= 40;
        // A chain that is too long gives a null pointer like a missing cache, not an exception.
        EXPECT_EQ(loadCache(cache) != nullptr, followed);
        if (followed) {
            storeCache(cache, *tableFromPairs({{0x0005, "WM_SIZE"}}));
            EXPECT_TRUE(fs::is_symlink(cache));
            EXPECT_EQ(readFile(dir / "end.jnk").size(), 33u + 5 + 7);
            EXPECT_EQ(walkOf(*loadCache(cache)), (std::vector<std::pair<WORD, std::string>>{{0x0005, "WM_SIZE"}}));
        } else {
            // The store has to stop at the same length as the load, or it would write a cache that
            // cannot be loaded through this link. The file at the end stays as it was.
            EXPECT_THROW(storeCache(cache, *tableFromPairs({{0x0005, "WM_SIZE"}})), CFileException);
            EXPECT_EQ(readFile(dir / "end.jnk"), workedExample);
        }
    }
}

// A link to something that is no file of ours (ln -s /dev/null msgscout.jnk, to
// keep no cache) is refused: following it would rename a cache over a device
// or a FIFO in a directory that is not the user's own.
TEST_F(CacheFile, LinkToWhatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // makes the link(s) at cache, returns where they end
    };
    // The FIFOs lie inside the test's directory, so a store that did replace one would harm
    // nothing outside it. The chain shows that the end of the links is what gets judged, not the
    // first target.
    const Case cases[] = {
        {"a link to a FIFO in another directory",
         [&] {
             fs::create_directories(dir / "other");
             EXPECT_EQ(::mkfifo((dir / "other" / "pipe").c_str(), 0666), 0);
             fs::create_symlink("other/pipe", cache);
             return dir / "other" / "pipe";
         }},
        {"a chain of two links ending at a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
             fs::create_symlink("pipe", dir / "middle");
             fs::create_symlink("middle", cache);
             return dir / "pipe";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path end = c.make();
        const fs::path link = fs::read_symlink(cache);
        try {
            storeCache(cache, *tableFromPairs({{0x0005, "WM_SIZE"}}));
            ADD_FAILURE() << "stored";
        } catch (const CFileException& e) {
            // The cause and the message both differ from those of a failed create or write, and
            // the path in the message is the link the user named, not the FIFO behind it.
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
            EXPECT_THAT(e.what(), ::testing::StartsWith("cannot replace " + cache.string() + ": "));
        }
        // symlink_status looks at the end itself, and since it does not open the FIFO it cannot
        // block.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(end))) << "replaced by a regular file";
        EXPECT_EQ(fs::read_symlink(cache), link);
        for (const auto& entry : fs::recursive_directory_iterator(dir))  // no temporary file left anywhere
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(CacheFile, TemporaryFilesOfKilledStoresAreRemovedByTheNextStore)
{
    const pid_t gone = ::fork();  // a process that has ended, so its pid is free
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    // Waiting also reaps the child. Until then its pid would still exist as a zombie, and the
    // store could take the process for a running one.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string self = std::to_string(::getpid());
    const std::string alive = std::to_string(::getppid());

    // The names that go are made of the cache's name, .tmp, the pid of an ended process, a decimal
    // number and a lower-case hex number, with dots between. The pair covers numbers of one and
    // more digits, and a hex part of a bare 0.
    const std::vector<std::string> removed = {
        "msgscout.jnk.tmp" + dead + ".0.1f3a2c",
        "msgscout.jnk.tmp" + dead + ".17.0",
    };
    // Each name here misses the pattern in one respect or carries the pid of a live process, so a
    // looser match would delete a file of somebody else and show in the listing.
    const std::vector<std::string> kept = {
        "msgscout.jnk.tmp" + self + ".9.abc",        // ours: perhaps a store going on
        "msgscout.jnk.tmp" + alive + ".0.abc",       // a process that still runs
        "msgscout.jnk.tmp" + dead + ".0.abc.bak",    // not our pattern from here on
        "msgscout.jnk.tmp" + dead + ".0.ABC",        // we write lower-case hex
        "msgscout.jnk.tmp" + dead + ".0.",
        "msgscout.jnk.tmp" + dead,
        "msgscout.jnk.tmp0" + dead + ".0.1",
        "msgscout.jnk.tmpx.0.1",
        "other.jnk.tmp" + dead + ".0.1",
        "MSGSCOUT.JNK.tmp" + dead + ".0.1",           // another file's temporary
        "msgscout.jnk.tmp" + dead + ".1.2.txt",
    };
    for (const std::string& name : removed)
        writeFile(dir / name, {1});
    for (const std::string& name : kept)
        writeFile(dir / name, {2});
    // Its name fits the pattern completely, so its type is the one thing that keeps it.
    fs::create_directory(dir / ("msgscout.jnk.tmp" + dead + ".3.4"));  // a directory is never ours

    // An empty table is enough, since the clean-up is part of any successful store.
    storeCache(cache, *tableFromPairs({}));
    std::vector<std::string> expected = kept;
    expected.push_back("msgscout.jnk");
    expected.push_back("msgscout.jnk.tmp" + dead + ".3.4");
    std::sort(expected.begin(), expected.end());
    // Comparing the whole listing covers both sides at once: the files that had to go, those that
    // had to stay, and the new cache without a temporary file of its own.
    EXPECT_EQ(names(), expected);
}

TEST_F(CacheFile, DosNamedCacheIsTheOneFoundExactNameFirst)
{
    const fs::path before = fs::current_path();
    // The function takes no path and looks in the current directory, so the test has to move
    // there. The three spellings are separate files only where the file system tells upper case
    // from lower case.
    fs::current_path(dir);
    EXPECT_EQ(cacheFileInCurrentDirectory(), "msgscout.jnk");  // none yet: the name a store creates
    writeFile("MSGSCOUT.JNK", workedExample);
    EXPECT_EQ(cacheFileInCurrentDirectory(), "MSGSCOUT.JNK");
    writeFile("Msgscout.Jnk", workedExample);
    // The second letters decide: S is 0x53 and s is 0x73, so MSGSCOUT.JNK comes before
    // Msgscout.Jnk.
    EXPECT_EQ(cacheFileInCurrentDirectory(), "MSGSCOUT.JNK");  // the first in byte order
    writeFile("msgscout.jnk", workedExample);
    // The exact name wins although it is last in byte order, its m being 0x6D against 0x4D for M.
    EXPECT_EQ(cacheFileInCurrentDirectory(), "msgscout.jnk");
    fs::current_path(before);
}
