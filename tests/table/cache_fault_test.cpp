// Cache files that are damaged, and stores into places that cannot take them.
#include "table/cache_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "table/exceptions.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/table/cache_fixtures.h"
#include "tests/table/temp_files.h"

namespace fs = std::filesystem;
using test_support::tableFromPairs;
using cache_fixtures::workedExample;
using temp_files::readFile;
using temp_files::writeFile;
using ::testing::ElementsAre;

namespace {

std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A few records, one of them with the shortest text that takes the long
// length form (255), one with no text at all, keys from both ends.
std::vector<BYTE> fewRecordCache()
{
    auto pMap = tableFromPairs({{0x0000, "WM_NULL"},
                           {0x0001, "WM_CREATE"},
                           {0x0010, "WM_" + std::string(252, 'L')},
                           {0x0400, "WM_USER"},
                           {0xFFFF, ""}});
    CMemFile file;
    storeTable(file, *pMap);
    return file.GetBytes();
}

enum class Outcome { table, failure };

// Loads bytes; a table it gives must be whole (its count is what a walk meets,
// every value a record found under its key), a failure must carry a cause a
// file can give and a text to show.
Outcome loadAndCheck(const std::vector<BYTE>& bytes)
{
    std::unique_ptr<CMapWordToOb> pMap;
    try {
        CMemFile file(bytes);
        pMap = loadTable(file);
    } catch (const CArchiveException& e) {
        EXPECT_THAT(e.m_cause, ::testing::AnyOf(CArchiveException::generic, CArchiveException::endOfFile,
                                                CArchiveException::badIndex, CArchiveException::badClass,
                                                CArchiveException::badSchema));
        EXPECT_STRNE(e.what(), "");
        return Outcome::failure;
    }
    int walked = 0;
    for (POSITION pos = pMap->GetStartPosition(); pos != nullptr; ++walked) {
        WORD key = 0;
        CObject* value = nullptr;
        pMap->GetNextAssoc(pos, key, value);
        CObject* found = nullptr;
        EXPECT_NE(dynamic_cast<CMessages*>(value), nullptr);
        EXPECT_TRUE(pMap->Lookup(key, found) && found == value) << "key " << key;
    }
    EXPECT_EQ(walked, pMap->GetCount());
    return Outcome::table;
}

}  // namespace

TEST(DamagedCache, EveryCutEndsTooSoon)
{
    const std::vector<BYTE> whole = fewRecordCache();
    const std::vector<BYTE> longForm = {0xFF, 0xFF, 0x00, 'W'};  // 0xFF, then the WORD 255
    ASSERT_NE(std::search(whole.begin(), whole.end(), longForm.begin(), longForm.end()), whole.end());
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        CMemFile file({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)});
        try {
            loadTable(file);
            ADD_FAILURE() << "a cut file loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(DamagedCache, EverySingleByteChangeGivesACauseOrAWholeTable)
{
    const std::vector<BYTE> whole = fewRecordCache();
    int tables = 0;
    int failures = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            if (value == whole[at])
                continue;
            std::vector<BYTE> changed = whole;
            changed[at] = static_cast<BYTE>(value);
            const Outcome outcome = loadAndCheck(changed);
            (outcome == Outcome::table ? tables : failures)++;
            if (::testing::Test::HasFailure())
                FAIL() << "byte " << at << " set to " << value;
        }
    }
    // Both ways out were taken: changed texts and keys load, changed structure fails.
    EXPECT_GT(tables, 0);
    EXPECT_GT(failures, 0);
}

TEST(StoreFault, CurrentDirectoryThatVanishedFailsTheStore)
{
    const fs::path before = fs::current_path();
    const fs::path dir = temp_files::makeTempDir("fault");
    fs::current_path(dir);
    fs::remove(dir);
    try {
        storeCache(cacheFileName, *tableFromPairs({{0x0005, "WM_SIZE"}}));
        ADD_FAILURE() << "stored into a directory that is gone";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(dir));
}

TEST(StoreFault, DirectoryWithoutWritePermissionFailsTheStore)
{
    // Root writes anywhere, so the store runs in a child that has given up
    // root first; the permissions then hold as for any user.
    const fs::path dir = temp_files::makeTempDir("fault");
    const fs::path cache = dir / cacheFileName;
    writeFile(cache, workedExample);
    ::chmod(cache.c_str(), 0644);
    ::chmod(dir.c_str(), 0555);
    auto pMap = tableFromPairs({{0x0005, "WM_SIZE"}});

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(4);
        int code = 1;
        try {
            storeCache(cache, *pMap);
        } catch (const CFileException& e) {
            code = e.m_cause == CFileException::accessDenied && e.m_lOsError == EACCES ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stored, 2: another file error, 3: another failure, 4: no other user";
    EXPECT_EQ(readFile(cache), workedExample);
    EXPECT_THAT(namesIn(dir), ElementsAre("msgscout.jnk"));
    fs::remove_all(dir);
}
