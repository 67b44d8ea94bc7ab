// The start begun ahead, as the program runs it: the cache loaded and the
// list's rows sorted on a thread of their own before the window exists. The
// window must show, ask and warn exactly as a load made in its own start
// does, whatever happened to the file, or the current directory, meanwhile.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "window/start_ahead.h"
#include "window_fixture.h"

namespace {

using test_support::tableFromPairs;

struct Entry {
    WORD id;
    std::string name;
};

// Names that share long beginnings, differ in case only, sort before the
// not-found row, or hold a tab: the orders that are easy to get wrong.
std::vector<Entry> awkwardEntries()
{
    std::vector<Entry> entries = {{0x0001, "WM_CREATE"}, {0x0002, "wm_create"},  {0x0003, "WM_CREATE_"},
                                  {0x0004, "AAA"},       {0x0005, "Message"},    {0x0006, "WM_SIZE\t0x0001"},
                                  {0x0007, "WM_SIZE"},   {0x0008, "WM_SIZECLIPBOARD"}};
    for (int i = 0; i < 3000; ++i)
        entries.push_back({static_cast<WORD>(0x0400 + i),
                           "WM_A_LONG_SHARED_BEGINNING_" + std::to_string(i % 97) + "_" + std::to_string(i)});
    return entries;
}

const char* const header = "#define WM_SIZE 0x0005\n#define WM_PAINT 0x000F\n";
const std::vector<std::string> headerRows = {"Message Not Found!", "WM_PAINT\t0x000f", "WM_SIZE\t0x0005"};
const std::string question = "Cannot find file MSGSCOUT.JNK.\n Should I create it?";

class StartAheadTest : public WindowTest {
protected:
    // The window as the program opens it: the start begun first.
    CDlgLookUp* openAfterStartAhead()
    {
        beginStartAhead(0);  // a small cache too
        return open();
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const MessageBoxRequest& box : boxes)
            all.push_back(box.text);
        return all;
    }
};

}  // namespace

TEST_F(StartAheadTest, TheListIsTheOneALoadInTheWindowsOwnStartGives)
{
    const auto table = tableFromPairs(awkwardEntries());
    storeCache(cacheFileName, *table);
    open();
    const std::vector<std::string> loadedNow = rows();
    delete window;
    const int taken = startsTakenAhead();
    openAfterStartAhead();
    EXPECT_EQ(startsTakenAhead(), taken + 1);  // this start went the way begun ahead
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(rows(), loadedNow);
    EXPECT_EQ(rows(), sortedRows(*table, true));
    EXPECT_EQ(rows().front(), "AAA\t0x0004");  // the not-found row at its place, not first by rule

    // What the search finds on a list filled in one step.
    window->SetDlgItemText(102, "7");
    window->OnOK();
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0007");
}

TEST_F(StartAheadTest, ADamagedCacheWarnsOnceInTheWindowsStartThenAsks)
{
    write("windows.h", header);
    write(cacheFileName, "this is no archive of a message table");
    answers = {IDOK, IDNO};
    const int taken = startsTakenAhead();
    openAfterStartAhead();
    EXPECT_EQ(startsTakenAhead(), taken + 1);  // the failure came from the load begun ahead
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Msg Scout");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_NE(boxes[0].text.find("The cache file msgscout.jnk is damaged and was not loaded:\n"), std::string::npos);
    EXPECT_EQ(boxes[1].text, question);
    EXPECT_FALSE(boxes[1].ownerVisible);
    EXPECT_EQ(rows(), headerRows);

    // The same boxes, word for word, as a load in the window's own start shows.
    const std::vector<std::string> ahead = texts();
    delete window;
    answers = {IDOK, IDNO};
    open();
    EXPECT_EQ(texts(), ahead);
}

// What was read ahead is not what the file now holds: the window reads the
// file as it is when its start comes to it.
TEST_F(StartAheadTest, ACacheChangedMeanwhileIsLoadedAsItIsNow)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> rows;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"replaced by another table",
         [] { storeCache(cacheFileName, *tableFromPairs({{0x0002, "WM_DESTROY"}})); },
         {"Message Not Found!", "WM_DESTROY\t0x0002"},
         {}},
        {"removed", [] { std::filesystem::remove(cacheFileName); }, headerRows, {question}},
        {"damaged",
         [] { std::filesystem::resize_file(cacheFileName, 30); },
         headerRows,
         {"The cache file msgscout.jnk is damaged", question}},
    };
    write("windows.h", header);
    for (const Case& c : cases) {
        storeCache(cacheFileName, *tableFromPairs({{0x0001, "WM_CREATE"}}));
        beginStartAhead(0);
        c.change();
        open();
        EXPECT_EQ(rows(), c.rows) << c.name;
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.name;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i].text.substr(0, c.boxes[i].size()), c.boxes[i]) << c.name;
        delete window;
        window = nullptr;
    }

    // Missing when the start began, there when the window came to it.
    std::filesystem::remove(cacheFileName);
    beginStartAhead(0);
    storeCache(cacheFileName, *tableFromPairs({{0x0003, "WM_MOVE"}}));
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_MOVE\t0x0003"}));
}

TEST_F(StartAheadTest, AnotherCurrentDirectoryByTheWindowsStartIsTheOneRead)
{
    storeCache(cacheFileName, *tableFromPairs({{0x0001, "WM_CREATE"}}));
    const std::filesystem::path other = directory / "other";
    std::filesystem::create_directory(other);
    storeCache(other / cacheFileName, *tableFromPairs({{0x0002, "WM_DESTROY"}}));
    beginStartAhead(0);
    std::filesystem::current_path(other);
    open();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_DESTROY\t0x0002"}));
}

// The start is taken by one window: the next window, begun nothing ahead,
// loads for itself, and a start begun again is taken again.
TEST_F(StartAheadTest, EachStartBegunAheadServesOneWindow)
{
    storeCache(cacheFileName, *tableFromPairs({{0x0001, "WM_CREATE"}}));
    const int taken = startsTakenAhead();
    openAfterStartAhead();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_CREATE\t0x0001"}));
    delete window;
    storeCache(cacheFileName, *tableFromPairs({{0x0002, "WM_DESTROY"}}));
    open();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_DESTROY\t0x0002"}));
    EXPECT_EQ(startsTakenAhead(), taken + 1);
    delete window;
    beginStartAhead(0);
    beginStartAhead(0);  // while one is pending, nothing more begins
    storeCache(cacheFileName, *tableFromPairs({{0x0003, "WM_MOVE"}}));
    open();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_MOVE\t0x0003"}));
}

// A cache of a real header's size is loaded by the window itself: a thread
// would cost more than the load. Only a large one is begun ahead.
TEST_F(StartAheadTest, OnlyALargeCacheIsBegunAhead)
{
    storeCache(cacheFileName, *tableFromPairs({{0x0001, "WM_CREATE"}}));
    int taken = startsTakenAhead();
    beginStartAhead();
    open();
    EXPECT_EQ(startsTakenAhead(), taken);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_CREATE\t0x0001"}));
    delete window;

    const auto table = tableFromPairs(awkwardEntries());
    storeCache(cacheFileName, *table);
    ASSERT_GE(std::filesystem::file_size(cacheFileName), nSmallestFileAhead);
    taken = startsTakenAhead();
    beginStartAhead();
    open();
    EXPECT_EQ(startsTakenAhead(), taken + 1);
    EXPECT_EQ(rows(), sortedRows(*table, true));
}
