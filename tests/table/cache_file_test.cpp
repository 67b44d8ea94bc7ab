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
#include "table/word_map.h"
#include "tests/table/cache_fixtures.h"
#include "tests/table/temp_files.h"

namespace fs = std::filesystem;
using cache_fixtures::makeTable;
using cache_fixtures::numberedTable;
using cache_fixtures::walk;
using cache_fixtures::workedExample;
using temp_files::openDescriptors;
using temp_files::readFile;
using temp_files::writeFile;
using ::testing::ElementsAre;

namespace {

class CacheFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = temp_files::makeTempDir("cache");
        cache = dir / cacheFileName;
    }
    void TearDown() override { fs::remove_all(dir); }

    // What the directory holds, so a temporary file left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    fs::path dir;
    fs::path cache;
};

}  // namespace

TEST_F(CacheFile, StoredTableIsTheArchiveAndLoadsBack)
{
    auto pMap = makeTable({{0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}});
    storeCache(cache, *pMap);
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));

    const std::size_t nOpen = openDescriptors();
    auto pLoaded = loadCache(cache);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(walk(*pLoaded).size(), 2u);
    EXPECT_EQ(openDescriptors(), nOpen);
}

TEST_F(CacheFile, NewCacheTakesItsPermissionsFromTheUmask)
{
    const mode_t old = ::umask(027);
    storeCache(cache, *makeTable({}));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CacheFile, StoreReplacesAnEarlierCache)
{
    writeFile(cache, std::vector<BYTE>(5000, 0xAB));
    storeCache(cache, *makeTable({}));
    EXPECT_EQ(readFile(cache).size(), 20u);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, WhatCannotBeOpenedAsAFileCountsAsMissing)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO, which must not block the start", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"a dangling symlink", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cache);
        c.make(cache);
        EXPECT_EQ(loadCache(cache), nullptr);
    }
}

TEST_F(CacheFile, UnreadableCacheThrowsAndIsClosed)
{
    writeFile(cache, {workedExample.begin(), workedExample.end() - 1});
    const std::size_t nOpen = openDescriptors();
    try {
        loadCache(cache);
        FAIL() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_STREQ(e.what(), "the file ends before the table is complete");
    }
    EXPECT_EQ(openDescriptors(), nOpen);
}

TEST_F(CacheFile, StoreIntoAMissingDirectoryFailsAndCreatesNothing)
{
    const fs::path missing = dir / "missing";
    try {
        storeCache(missing / cacheFileName, *makeTable({{0x0001, "WM_CREATE"}}));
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
    // A child whose files may not pass 4 KB: the write fails half-way like on a full disk.
    writeFile(cache, workedExample);
    auto pMap = numberedTable(5000);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        int code = 1;
        try {
            storeCache(cache, *pMap);
        } catch (const CFileException& e) {
            code = e.m_cause == CFileException::diskFull ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stored, 2: another file error, 3: another failure";
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, StoreOverADirectoryFailsAndLeavesIt)
{
    fs::create_directory(cache);
    writeFile(cache / "inside", {1, 2, 3});
    EXPECT_THROW(storeCache(cache, *makeTable({{0x0001, "WM_CREATE"}})), CFileException);
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_EQ(readFile(cache / "inside"), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}

TEST_F(CacheFile, RelativeNameWorksInTheCurrentDirectory)
{
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    storeCache(cacheFileName, *makeTable({{0x0005, "WM_SIZE"}}));
    auto pLoaded = loadCache(cacheFileName);
    fs::current_path(before);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(walk(*pLoaded), (std::vector<std::pair<WORD, std::string>>{{0x0005, "WM_SIZE"}}));
    EXPECT_THAT(names(), ElementsAre("msgscout.jnk"));
}
