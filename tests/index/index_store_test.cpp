/*
 * Exercises the on-disk store of header indexes against a small tree of headers in a temporary
 * folder. A test opens the same request more than once and reads how() to learn whether the answer
 * was built or came from the kept file, then checks the messages numbered 0x401 to see that the
 * content is right too. Between opens it changes one thing: a header, the kept file, the folder,
 * the clock times or the request. File times are set by hand, because a source changed too
 * recently is not trusted and would force a rebuild. The last tests cover a table scan run beside
 * the reading, and the checking of stamps on several threads.
 */
#include "index/index_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "index/header_file.h"
#include "table/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh tree of three headers, a request for it and the path of a cache folder
// that does not exist yet. Tests rely on that absence: one puts a plain file at the path, another
// checks that a failed build made no folder.
class IndexStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = dir / "cache";
        // windows.h includes commctrl.h, but neither includes vfw.h, so the WM_CAP_ names are
        // found through the include folder and wholeTree, not by following includes from the root.
        // Two macros come to 0x0400 + 1 = 0x401, one in commctrl.h and one in vfw.h, and many
        // tests expect just these two.
        write("inc/windows.h", "#define WM_SIZE 0x0005\n#include <commctrl.h>\n");
        write("inc/commctrl.h", "#define WM_USER 0x0400\n#define TB_ENABLEBUTTON (WM_USER + 1)\n");
        write("inc/vfw.h", "#define WM_CAP_START WM_USER\n#define WM_CAP_GET_CAPSTREAMPTR (WM_CAP_START + 1)\n");
        request.root = (dir / "inc/windows.h").string();
        request.includeDirs = {(dir / "inc").string()};
        request.how.wholeTree = true;
    }
    // One test takes write permission from the cache folder; this gives it back so that its
    // contents can be deleted again. Where no cache exists the call fails and its result is
    // ignored.
    void TearDown() override { ::chmod(cache.c_str(), 0700); }

    // Written an hour ago, as files are that a lookup may trust (one written
    // within the last second might still change within the same clock tick),
    // each write a second later than the one before, as the clock would have it.
    void write(const std::string& relative, const std::string& text)
    {
        const fs::path path = temp.write(relative, text);
        // The counter is handed to age() as seconds: it starts at 3600, so SetUp's three writes
        // are dated 3599, 3598 and 3597 seconds ago. A rewrite of the same size therefore still
        // gets a different time.
        --hoursAgo;
        age(path, hoursAgo);
        // Creating a file sets its folder's time to now, so the folder is put back as well. Only
        // the direct parent is: a write that creates a new subfolder also touches the folder
        // above, which the test must then age itself.
        age(path.parent_path(), hoursAgo);
    }
    static void age(const fs::path& path, long seconds)
    {
        const timespec then{::time(nullptr) - seconds, 0};
        // Access and modification time are set alike, to a whole second.
        const timespec times[2] = {then, then};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // Makes a new store for each call, so two opens share nothing but the cache folder and the
    // request. The returned index outlives the store that made it.
    std::unique_ptr<AnswerIndex> open() { return IndexStore(cache.string()).open(request); }

    // Names come in the order the index gives them, and callers compare that order too:
    // commctrl.h's before vfw.h's.
    std::vector<std::string> namesOf0x401(const AnswerIndex& index)
    {
        std::vector<std::string> names;
        for (const std::size_t i : index.view().messagesNumbered(0x401))
            names.push_back(index.view().message(i).name);
        return names;
    }

    test_support::TempDir temp{"index-store"};
    // Initialised from temp, so it must stay declared after it.
    fs::path dir = temp.path();
    fs::path cache;
    IndexRequest request;
    long hoursAgo = 3600;
};

TEST_F(IndexStoreTest, BuiltOnceThenAnsweredFromTheKeptFile)
{
    const auto first = open();
    EXPECT_EQ(first->how(), "built and kept");
    EXPECT_EQ(namesOf0x401(*first), (std::vector<std::string>{"TB_ENABLEBUTTON", "WM_CAP_GET_CAPSTREAMPTR"}));
    const auto second = open();
    EXPECT_EQ(second->how(), "kept");
    EXPECT_TRUE(second->fromKeptFile());
    EXPECT_EQ(namesOf0x401(*second), namesOf0x401(*first));
    EXPECT_TRUE(fs::exists(IndexStore(cache.string()).pathFor(request)));
    // Another reading of the same tree is another file.
    request.how.wholeTree = false;
    // The request differs only in wholeTree; had both readings shared one file, this open would
    // have said "kept".
    EXPECT_EQ(open()->how(), "built and kept");
}

// Most of a kept file is written while the encoding still makes the rest,
// in parts, the rest after: the file must be the whole index, every sum
// right, with definitions enough for many parts, and a lookup trusts it.
TEST_F(IndexStoreTest, TheKeptFileIsTheWholeIndexThoughWrittenInParts)
{
    std::string text = "#define WM_USER 0x0400\n";
    // Each definition stands under one of five conditions and has one of 300 values: i = 301 gives
    // TB_PART301 under defined(V1) with WM_USER + 1. Neighbours differ, so a part written in the
    // wrong place shows up in the comparison below.
    for (int i = 0; i < 20'000; ++i)
        text += "#if defined(V" + std::to_string(i % 5) + ")\n#define TB_PART" + std::to_string(i) + " (WM_USER + " +
                std::to_string(i % 300) + ")\n#endif\n";
    write("inc/parts.h", text);
    const auto first = open();
    ASSERT_EQ(first->how(), "built and kept");
    std::ifstream in(IndexStore(cache.string()).pathFor(request), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The index as built in memory, to be compared with the one decoded from the bytes on disk.
    const HeaderIndex built = first->decoded();
    const StoredIndex read = decodeIndex(kept);  // every sum checked
    ASSERT_GT(read.index.definitions.size(), 20'000u);
    ASSERT_EQ(read.index.definitions.size(), built.definitions.size());
    for (std::size_t i = 0; i < built.definitions.size(); ++i) {
        ASSERT_EQ(read.index.definitions[i].name, built.definitions[i].name);
        ASSERT_EQ(read.index.definitions[i].conditions, built.definitions[i].conditions);
        ASSERT_EQ(read.index.definitions[i].value, built.definitions[i].value);
    }
    EXPECT_EQ(read.index.messages.size(), built.messages.size());
    EXPECT_EQ(open()->how(), "kept");
}

TEST_F(IndexStoreTest, AnEditedAddedOrRemovedHeaderIsNoticed)
{
    struct Change {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> after;
    };
    // The changes add up: the header added by the second is still expected after the third.
    // Changes to inc/ itself end with an explicit age(), at 3100 and then 3000 seconds, so that
    // the folder is old enough to trust yet its time differs from the one before.
    const std::vector<Change> changes = {
        {"edited, same size", [&] { write("inc/vfw.h", "#define WM_CAP_START WM_USER\n#define WM_CAP_GET_CAPSTREAMPTX (WM_CAP_START + 1)\n"); },
         {"TB_ENABLEBUTTON", "WM_CAP_GET_CAPSTREAMPTX"}},
        {"added", [&] { write("inc/sub/prsht.h", "#define PSM_SETCURSEL (WM_USER + 1)\n"); age(dir / "inc", 3100); },
         {"TB_ENABLEBUTTON", "PSM_SETCURSEL", "WM_CAP_GET_CAPSTREAMPTX"}},  // inc/sub/ before inc/vfw.h
        {"removed", [&] { fs::remove(dir / "inc/vfw.h"); age(dir / "inc", 3000); },
         {"TB_ENABLEBUTTON", "PSM_SETCURSEL"}},
    };
    // Leaves a kept index, so that the first change has something to make stale.
    open();
    for (const Change& c : changes) {
        c.make();
        const auto index = open();
        EXPECT_NE(index->how(), "kept") << c.what;
        EXPECT_EQ(namesOf0x401(*index), c.after) << c.what;
        // The rebuilt index must have replaced the stale one, or the next open would build again.
        EXPECT_EQ(open()->how(), "kept") << c.what;
    }
}

TEST_F(IndexStoreTest, AFileTooNewToTrustIsReadAgainNextTime)
{
    open();
    std::ofstream(dir / "inc/vfw.h", std::ios::app) << "\n";  // now: within the clock's tick
    EXPECT_NE(open()->how(), "kept");
    // Nothing was written since the open before, so it is the newness of vfw.h alone that keeps
    // the index just built from being trusted.
    EXPECT_NE(open()->how(), "kept");
    age(dir / "inc/vfw.h", 60);
    // The new time differs from the one last seen, so this open may build again; the one after it
    // must not.
    open();
    EXPECT_EQ(open()->how(), "kept");
}

TEST_F(IndexStoreTest, ADamagedKeptFileIsRefusedAndReplaced)
{
    open();
    const std::string path = IndexStore(cache.string()).pathFor(request);
    // Text, an empty file and a hundred zero bytes. The stream is a temporary, closed at the end
    // of its statement, so the bytes are on disk before open() reads them.
    for (const std::string& bytes : {std::string("garbage"), std::string(), std::string(100, '\0')}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const auto index = open();
        EXPECT_NE(index->how(), "kept");
        EXPECT_EQ(namesOf0x401(*index).size(), 2u);
        EXPECT_EQ(open()->how(), "kept");
    }
}

TEST_F(IndexStoreTest, NoHomeStillAnswersAndSaysWhy)
{
    std::string why;
    EXPECT_FALSE(IndexStore::folderFrom(std::nullopt, std::nullopt, why));
    // The reason folderFrom() wrote into why is handed to the store, which has no folder, and
    // comes back at the end of how().
    const auto index = IndexStore(std::nullopt, why).open(request);
    EXPECT_EQ(index->how(), "built, not kept: no HOME, and no absolute XDG_CACHE_HOME, to keep it in");
    EXPECT_EQ(namesOf0x401(*index).size(), 2u);
}

TEST_F(IndexStoreTest, NoWritableFolderStillAnswersAndSaysWhy)
{
    fs::create_directories(cache);
    ::chmod(cache.c_str(), 0500);
    // Permission bits do not stop root, so the failure under test could not happen.
    if (::access(cache.c_str(), W_OK) == 0)
        GTEST_SKIP() << "root writes anywhere";
    const auto index = open();
    // rfind with position 0 matches at the start only, so this checks the beginning of the message
    // and leaves the rest open.
    EXPECT_EQ(index->how().rfind("built, not kept: cannot write in " + cache.string(), 0), 0u) << index->how();
    EXPECT_EQ(namesOf0x401(*index).size(), 2u);
}

TEST_F(IndexStoreTest, AFileInTheWayOfTheFolderStillAnswers)
{
    std::ofstream(cache) << "not a folder";
    // The parent of the wanted folder is a plain file, so the folder cannot be created, even by
    // root.
    const auto index = IndexStore((cache / "msgscout").string()).open(request);
    EXPECT_EQ(index->how().rfind("built, not kept: ", 0), 0u);
    EXPECT_EQ(namesOf0x401(*index).size(), 2u);
}

TEST_F(IndexStoreTest, TheFolderFollowsTheXdgRules)
{
    std::string why;
    EXPECT_EQ(IndexStore::folderFrom(std::string("/x/cache"), std::string("/home/u"), why), "/x/cache/msgscout");
    // A relative or empty XDG_CACHE_HOME counts as unset and HOME's .cache is used; with no HOME
    // either, there is no folder.
    EXPECT_EQ(IndexStore::folderFrom(std::string("relative"), std::string("/home/u"), why), "/home/u/.cache/msgscout");
    EXPECT_EQ(IndexStore::folderFrom(std::string(""), std::string("/home/u"), why), "/home/u/.cache/msgscout");
    EXPECT_EQ(IndexStore::folderFrom(std::string("relative"), std::nullopt, why), std::nullopt);
}

TEST_F(IndexStoreTest, BuildersAtOnceLeaveOneWholeIndex)
{
    std::vector<std::jthread> builders;
    for (int i = 0; i < 8; ++i)
        builders.emplace_back([&] { IndexStore(cache.string()).open(request); });
    // Destroying a jthread joins it, so all eight builds have ended before the folder is listed.
    builders.clear();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);  // no temporary file left
    EXPECT_EQ(open()->how(), "kept");
}

TEST_F(IndexStoreTest, UnusedForNinetyDaysIsRemovedByTheNextBuildForgetRemovesAll)
{
    open();
    const std::string kept = IndexStore(cache.string()).pathFor(request);
    // Named like a kept index, which is what makes it subject to removal; notes.txt is older still
    // but has another name. The ages of 91 and 89 days lie on either side of the limit.
    const fs::path old = cache / "index-0123456789abcdef.msgscout";
    const fs::path recent = cache / "index-fedcba9876543210.msgscout";
    const fs::path mine = cache / "notes.txt";
    for (const fs::path& p : {old, recent, mine})
        std::ofstream(p) << "x";
    age(old, 91 * 86400);
    age(recent, 89 * 86400);
    age(mine, 365 * 86400);
    request.how.wholeTree = false;  // another build
    open();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(mine));  // not ours to remove
    EXPECT_TRUE(fs::exists(kept));

    // A use keeps an index from the housekeeping.
    age(kept, 89 * 86400);
    request.how.wholeTree = true;
    // Ageing the kept file does not make it stale, but using it must set its time to now, which
    // the check below allows a minute for.
    EXPECT_EQ(open()->how(), "kept");
    struct stat info{};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_GT(info.st_mtime, ::time(nullptr) - 60);

    std::string why;
    EXPECT_EQ(IndexStore(cache.string()).forgetAll(why), 3);  // both kept ones and the recent one
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_EQ(IndexStore((dir / "none").string()).forgetAll(why), 0);
}

// Tells whether the exception is an E, or derived from it, by throwing it again. The pointer must
// not be null, so callers assert that first.
template <class E>
bool holds(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The table's scan runs beside the tree's reading: what it gives is kept
// with the index whether it ends long before the reading or long after, and
// what it throws reaches the caller as if it had run first, alone.
TEST_F(IndexStoreTest, TheTablesScanBesideTheReadingIsKeptOrThrowsAsOnOneThread)
{
    // Holds one entry and the stamp of the header it came from. That header stays unchanged
    // through the test, so the stamp still matches when the kept index is opened again.
    const ScannedTable table{KeptTable{(dir / "inc/windows.h").string(), {{0x0005, "WM_SIZE"}}},
                             {stampOf((dir / "inc/windows.h").string(), SourceStamp::Kind::file)}};
    for (const int delayMs : {0, 100}) {
        // Without this the second round would be answered from the first round's file, and the
        // scan would not run.
        fs::remove_all(cache);
        std::atomic<int> calls{0};
        request.scanTable = [&]() -> std::optional<ScannedTable> {
            ++calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return table;
        };
        const auto built = open();
        EXPECT_EQ(built->how(), "built and kept") << delayMs;
        ASSERT_TRUE(built->view().hasTable()) << delayMs;
        EXPECT_EQ(built->view().tableHeader(), table.table.header);
        EXPECT_EQ(built->view().tableCount(), 1u);
        EXPECT_EQ(namesOf0x401(*built), (std::vector<std::string>{"TB_ENABLEBUTTON", "WM_CAP_GET_CAPSTREAMPTR"}));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(open()->how(), "kept") << delayMs;
        EXPECT_EQ(calls, 1);  // a kept index answers for the table: no scan
    }

    struct Failure {
        const char* what;
        std::function<void()> raise;
        bool (*isIt)(const std::exception_ptr&);
    };
    const std::vector<Failure> failures = {
        {"out of memory", [] { throw std::bad_alloc(); }, &holds<std::bad_alloc>},
        {"a table too full", [] { throw std::length_error("full"); }, &holds<std::length_error>},
        {"a read error", [] { throw CFileException(CFileException::generic, 5, "windows.h: read error"); },
         &holds<CFileException>},
        {"anything", [] { throw 42; }, &holds<int>},
    };
    for (const Failure& f : failures)
        for (const int delayMs : {0, 100}) {
            // An index left by an earlier round would answer without a scan, and nothing would be
            // thrown.
            fs::remove_all(cache);
            request.scanTable = [&]() -> std::optional<ScannedTable> {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                f.raise();
                return std::nullopt;
            };
            std::exception_ptr thrown;
            try {
                open();
            } catch (...) {
                thrown = std::current_exception();
            }
            ASSERT_TRUE(thrown) << f.what << ' ' << delayMs;
            EXPECT_TRUE(f.isIt(thrown)) << f.what << ' ' << delayMs;
            // Nothing kept, no folder made: the build ended where the scan did.
            EXPECT_FALSE(fs::exists(cache)) << f.what << ' ' << delayMs;
            // Cleared so that the first exception cannot pass for one from readAfresh(), which
            // must let the scan's failure through as open() does.
            thrown = nullptr;
            try {
                IndexStore::readAfresh(request, "test");
            } catch (...) {
                thrown = std::current_exception();
            }
            ASSERT_TRUE(thrown) << f.what << ' ' << delayMs;
            EXPECT_TRUE(f.isIt(thrown)) << f.what << ' ' << delayMs;
        }
    // The last scan still throws and refers to loop variables that are gone, so it must be dropped
    // before the next open.
    request.scanTable = {};
    EXPECT_EQ(open()->how(), "built and kept");
}

TEST_F(IndexStoreTest, StampsAreCheckedOnAnyNumberOfThreads)
{
    const auto index = IndexStore::readAfresh(request, "test");
    // Sixteen threads are more than the three headers and their folder could occupy.
    for (const unsigned threads : {1u, 2u, 16u})
        EXPECT_TRUE(stampsHold(index->view(), threads));
    // No header already read is touched; only the time of inc/ changes, so the folder's own stamp
    // has to reveal the new file.
    write("inc/new.h", "");
    for (const unsigned threads : {1u, 2u, 16u})
        EXPECT_FALSE(stampsHold(index->view(), threads));
}

}  // namespace
