// Every way the window's start-up can go: cache present, missing with No or
// Yes, header missing, and the failures that must leave a usable window.
#include <unistd.h>

#include <functional>

#include "table/cache_file.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "window_fixture.h"

namespace {

// The definitions stand out of name order and with capital hex digits, so a list equal to
// smallRows shows that the window sorted them and wrote the numbers anew: 0x000F in the header is
// 0x000f in the list.
const char* const smallHeader =
    "#define WM_SIZE 0x0005\n"
    "#define WM_PAINT 0x000F\n"
    "#define WM_NCMOUSEMOVE 0x00A0\n"
    "#define WM_SIZECLIPBOARD 0x030B\n"
    "#define WM_USER 0x0400\n";

// Sorted as whole rows, tab included: "WM_SIZE\t" comes before "WM_SIZECLIPBOARD" because a tab
// sorts below 'C', and the not-found row leads because 'M' sorts below 'W'.
const std::vector<std::string> smallRows = {
    "Message Not Found!", "WM_NCMOUSEMOVE\t0x00a0", "WM_PAINT\t0x000f",
    "WM_SIZE\t0x0005",    "WM_SIZECLIPBOARD\t0x030b", "WM_USER\t0x0400",
};

const std::string question = "Cannot find file MSGSCOUT.JNK.\n Should I create it?";

// The caption here is "MsgScout" in one word, while the warnings checked by expectWarning say "Msg
// Scout". The two must not be merged into one constant.
void expectQuestion(const MessageBoxRequest& box)
{
    EXPECT_EQ(box.text, question);
    EXPECT_EQ(box.caption, "MsgScout");
    EXPECT_EQ(box.style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(box.ownerVisible);  // asked before the window shows
}

// Looks for a fragment rather than the whole text, so a test can call it twice on one box to
// require both a cause and a consequence. The style is the same value as MB_OK |
// MB_ICONEXCLAMATION.
void expectWarning(const MessageBoxRequest& box, const std::string& part)
{
    EXPECT_EQ(box.caption, "Msg Scout");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
}

using test_support::tableFromPairs;

using StartupTest = WindowTest;

}  // namespace

// Header and cache share no message, so the rows alone tell which of the two was read.
TEST_F(StartupTest, CachePresentAsksNothingAndShowsTheCachedTable)
{
    write("windows.h", smallHeader);  // differs from the cache: must not be scanned
    auto cached = tableFromPairs({{0x0001, "WM_CREATE"}, {0x0002, "WM_DESTROY"}});
    storeCache(cacheFileName, *cached);
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_CREATE\t0x0001", "WM_DESTROY\t0x0002"}));
}

TEST_F(StartupTest, MissingCacheAnsweredNoScansAndWritesNothing)
{
    write("windows.h", smallHeader);
    answers = {IDNO};
    open();
    ASSERT_EQ(boxes.size(), 1u);
    expectQuestion(boxes[0]);
    EXPECT_EQ(rows(), smallRows);
    EXPECT_FALSE(std::filesystem::exists(cacheFileName));
    delete window;
    answers = {IDNO};
    open();  // the next start asks again
    // One box again, not two: the count covers this start alone.
    ASSERT_EQ(boxes.size(), 1u);
    expectQuestion(boxes[0]);
}

TEST_F(StartupTest, MissingCacheAnsweredYesWritesItAndTheNextStartAsksNothing)
{
    write("windows.h", smallHeader);
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 1u);
    expectQuestion(boxes[0]);
    EXPECT_EQ(rows(), smallRows);
    ASSERT_TRUE(std::filesystem::exists(cacheFileName));
    delete window;
    // With the header gone, a second start can get these rows from nowhere but the stored file.
    std::filesystem::remove("windows.h");  // the cache alone now
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), smallRows);
}

// Today's windows.h defines no message itself: the window shows the messages
// of the headers it includes, Yes stores them, and the next start loads them.
TEST_F(StartupTest, AHeaderThatOnlyIncludesShowsAndStoresTheIncludedMessages)
{
    // Covers both include forms, a nested include (winuser.h brings in ncmouse.h) and a path with
    // a folder. Together the files define the same five messages as smallHeader, so smallRows is
    // the expected list here too.
    write("windows.h", "#include <winuser.h>\n#include \"sub/more.h\"\n");
    write("winuser.h", "#define WM_SIZE 0x0005\n#define WM_PAINT 0x000F\n#include \"ncmouse.h\"\n");
    write("ncmouse.h", "#define WM_NCMOUSEMOVE 0x00A0\n");
    std::filesystem::create_directory("sub");
    write("sub/more.h", "#define WM_SIZECLIPBOARD 0x030B\n#define WM_USER 0x0400\n");
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(rows(), smallRows);
    delete window;
    for (const char* header : {"windows.h", "winuser.h", "ncmouse.h", "sub/more.h"})
        std::filesystem::remove(header);  // the cache alone now
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), smallRows);
}

TEST_F(StartupTest, AfterStartTheFieldIsEmptyAndFocusedUntickedAndNothingSelected)
{
    write("windows.h", smallHeader);
    open();
    EXPECT_EQ(window->MessageIDEdit()->GetWindowText(), "");
    // Asks the dialog for its own focus child, which Qt keeps even while the window is not the
    // active one. QApplication::focusWidget() would need an activated window.
    EXPECT_EQ(dialog()->focusWidget(), control(102));
    EXPECT_EQ(window->DecimalCheck()->GetCheck(), 0);
    EXPECT_EQ(window->MessageTextList()->GetCurSel(), LB_ERR);
    EXPECT_TRUE(window->IsWindowVisible());  // the template's visible style
}

TEST_F(StartupTest, HeaderMissingAndYesStoresNothingSoTheHeaderPutInPlaceLaterIsRead)
{
    const char* include = std::getenv("INCLUDE");
    // Copied into a string because the pointer from getenv may no longer be valid once unsetenv
    // has run.
    const std::string savedInclude = include ? include : "";
    // Keeps the outcome independent of the machine: no directory named in the caller's environment
    // may supply a windows.h where the test needs none.
    unsetenv("INCLUDE");
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectQuestion(boxes[0]);  // the question first, the scan's warning after
    // Compared whole, since expectWarning would also accept a longer text. The call after it adds
    // the caption and style.
    EXPECT_EQ(boxes[1].text, "Cannot Find File.");  // no word more
    expectWarning(boxes[1], "Cannot Find File.");
    EXPECT_EQ(rows(), std::vector<std::string>{"Message Not Found!"});
    EXPECT_FALSE(std::filesystem::exists(cacheFileName));  // no empty table to hide a header put in place later
    delete window;

    write("windows.h", smallHeader);
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 1u);
    expectQuestion(boxes[0]);
    EXPECT_EQ(rows(), smallRows);
    EXPECT_TRUE(std::filesystem::exists(cacheFileName));
    // The old pointer serves only as a flag that the variable was set; the value itself comes from
    // the copy.
    if (include)
        setenv("INCLUDE", savedInclude.c_str(), 1);
}

// Each way of failing is tried over two starts with Yes answered both times. The second start must
// ask again, which it would not do had the first left a cache behind.
TEST_F(StartupTest, YesAfterAFailedScanStoresNothingAndTheNextStartAsksAgain)
{
    std::string fullHeader;
    char line[64];
    for (int id = 0; id <= CMapWordToOb::nMaxCount; ++id) {  // one more than the table holds
        // Names and numbers are both distinct, so each line needs an entry of its own: id 10 gives
        // "#define WM_M00010 0x000A".
        std::snprintf(line, sizeof line, "#define WM_M%05d 0x%04X\n", id, id);
        fullHeader += line;
    }
    struct Case {
        const char* what;
        std::function<void()> make;
        // Also decides the number of boxes expected: null means the question alone, a text means
        // the question and then one warning.
        const char* warning;  // the scan's own warning, or null for none
    };
    const Case cases[] = {
        {"a header that does not open", [] { std::filesystem::create_directory("windows.h"); }, nullptr},
        // Reading one's own /proc/self/mem from offset 0 fails with EIO: a real read error.
        {"a read error", [] { std::filesystem::create_symlink("/proc/self/mem", "windows.h"); },
         "windows.h could not be read to its end"},
        {"a full table", [&] { write("windows.h", fullHeader); }, "more messages than the table can hold"},
    };
    const char* include = std::getenv("INCLUDE");
    const std::string savedInclude = include ? include : "";
    unsetenv("INCLUDE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the last case left, be it a directory or a link. remove_all deletes a
        // symbolic link itself and does not follow it; were the link still there, writing the full
        // header would go to its target.
        std::filesystem::remove_all("windows.h");
        c.make();
        for (int start = 0; start < 2; ++start) {  // and the next start asks again
            answers = {IDYES};
            open();
            ASSERT_EQ(boxes.size(), c.warning ? 2u : 1u);
            expectQuestion(boxes[0]);
            if (c.warning) {
                expectWarning(boxes[1], c.warning);
                // The same box as the line above: cause and consequence are told in one warning,
                // not in two.
                expectWarning(boxes[1], "msgscout.jnk was not written; the next start asks again.");
            }
            EXPECT_FALSE(std::filesystem::exists(cacheFileName));
            delete window;
            // No open() follows the last pass to set the pointer anew, so it is cleared rather
            // than left on a deleted window.
            window = nullptr;
        }
    }
    if (include)
        setenv("INCLUDE", savedInclude.c_str(), 1);
}

TEST_F(StartupTest, DamagedCacheWarnsWithTheCauseThenAsksAndNoKeepsTheFile)
{
    write("windows.h", smallHeader);
    const std::string damaged = "this is no archive of a message table";
    write(cacheFileName, damaged);
    // Answers are given in the order the boxes appear: OK to the warning, then No to the question.
    answers = {IDOK, IDNO};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectWarning(boxes[0], "msgscout.jnk");
    EXPECT_NE(boxes[0].text.find("damaged"), std::string::npos);
    // The string is the fixed wording with nothing between the line break and the full stop. A
    // longer text means that a cause was filled in.
    EXPECT_GT(boxes[0].text.size(), std::string("The cache file msgscout.jnk is damaged and was not loaded:\n.").size());
    expectQuestion(boxes[1]);
    EXPECT_EQ(rows(), smallRows);
    EXPECT_EQ(read(cacheFileName), damaged);  // replaced only after Yes
}

TEST_F(StartupTest, DamagedCacheAnsweredYesIsReplaced)
{
    write("windows.h", smallHeader);
    auto cached = tableFromPairs({{0x0001, "WM_CREATE"}});
    storeCache(cacheFileName, *cached);
    std::string bytes = read(cacheFileName);
    // A genuine cache cut short, unlike the plain text of the test before, so the loader meets a
    // valid beginning and a missing end.
    bytes.resize(bytes.size() - 3);  // cut short
    write(cacheFileName, bytes);
    answers = {IDOK, IDYES};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectWarning(boxes[0], "damaged");
    delete window;
    open();
    EXPECT_TRUE(boxes.empty());
    // The damaged file held WM_CREATE, so these rows, shown without a question, prove that the
    // header's table took its place.
    EXPECT_EQ(rows(), smallRows);
}

TEST_F(StartupTest, FailedStoreWarnsAndTheListIsFilledAsUsual)
{
    write("windows.h", smallHeader);
    // A directory under the cache's name counts as a missing cache, not a damaged one: the first
    // box is the question, with no damage warning before it.
    std::filesystem::create_directory(cacheFileName);  // cannot be read as a cache, nor replaced
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectQuestion(boxes[0]);
    expectWarning(boxes[1], "msgscout.jnk could not be written");
    EXPECT_EQ(rows(), smallRows);
    EXPECT_TRUE(std::filesystem::is_directory(cacheFileName));
    for (const auto& entry : std::filesystem::directory_iterator(directory))  // no partial file left
        EXPECT_TRUE(entry.path().filename() == "windows.h" || entry.path().filename() == cacheFileName) << entry.path();
}

TEST_F(StartupTest, ReadErrorInTheHeaderWarnsAndLeavesAUsableWindow)
{
    // Reading one's own /proc/self/mem from offset 0 fails with EIO: a real read error.
    std::filesystem::create_symlink("/proc/self/mem", "windows.h");
    answers = {IDNO};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectQuestion(boxes[0]);
    expectWarning(boxes[1], "windows.h could not be read to its end");
    EXPECT_EQ(rows(), std::vector<std::string>{"Message Not Found!"});
    // The list holds nothing but the not-found row, so a lookup of 5 must end in the single beep
    // of a number not found. That shows the controls still work after the failed scan.
    window->MessageIDEdit()->SetWindowText("5");
    window->OnOK();
    EXPECT_EQ(beeps, 1);
}

TEST_F(StartupTest, FullTableWarnsAndShowsWhatWasReadButStoresNothing)
{
    std::string header;
    char line[64];
    for (int id = 0; id <= CMapWordToOb::nMaxCount; ++id) {  // one more than the table holds
        std::snprintf(line, sizeof line, "#define WM_M%05d 0x%04X\n", id, id);
        header += line;
    }
    write("windows.h", header);
    answers = {IDYES};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectQuestion(boxes[0]);
    expectWarning(boxes[1], "more messages than the table can hold");
    expectWarning(boxes[1], "msgscout.jnk was not written");
    // The extra row is the not-found row; the message that did not fit adds none.
    EXPECT_EQ(window->MessageTextList()->GetCount(), CMapWordToOb::nMaxCount + 1);
    EXPECT_FALSE(std::filesystem::exists(cacheFileName));
    // Read as hex because the Decimal box is unticked: 7FFE is 32766, an entry near the end of the
    // header, so the rows read before the table filled up can be searched.
    window->MessageIDEdit()->SetWindowText("7FFE");
    window->OnOK();
    EXPECT_EQ(selectedRow(), "WM_M32766\t0x7ffe");
}

TEST_F(StartupTest, DosNamedHeaderAndCacheAreFoundAndTheCacheFoundIsRewritten)
{
    write("WINDOWS.H", smallHeader);
    answers = {IDNO};
    open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(rows(), smallRows);
    delete window;

    // A cache from DOS loads without a question and before any header.
    storeCache("MSGSCOUT.JNK", *tableFromPairs({{0x0001, "WM_CREATE"}}));
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_CREATE\t0x0001"}));
    delete window;

    // Damaged, it is named as found, and Yes writes that same file.
    std::string bytes = read("MSGSCOUT.JNK");
    // A single missing byte is enough to count as damage.
    bytes.resize(bytes.size() - 1);
    write("MSGSCOUT.JNK", bytes);
    answers = {IDOK, IDYES};
    open();
    ASSERT_EQ(boxes.size(), 2u);
    expectWarning(boxes[0], "The cache file MSGSCOUT.JNK is damaged");
    EXPECT_EQ(rows(), smallRows);
    // Storing under the lower-case name would leave two caches side by side, the damaged one among
    // them.
    EXPECT_FALSE(std::filesystem::exists(cacheFileName));
    auto stored = loadCache("MSGSCOUT.JNK");
    ASSERT_NE(stored, nullptr);
    // tableRows gives the messages without the not-found row, so six expected rows become five.
    EXPECT_EQ(tableRows(*stored).size(), smallRows.size() - 1);
    delete window;

    // The exact name wins.
    storeCache(cacheFileName, *tableFromPairs({{0x0002, "WM_DESTROY"}}));
    // Both files are valid now and differ: MSGSCOUT.JNK holds the five header messages, the exact
    // name only WM_DESTROY. The rows therefore show which was chosen.
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", "WM_DESTROY\t0x0002"}));
}

TEST_F(StartupTest, RowsLongerThanTheOldBufferAreShownWholeAndFound)
{
    // The name has 123 characters, and with the tab and the six of the number the row comes to
    // 130.
    const std::string longName = "WM_" + std::string(120, 'L');
    write("windows.h", "#define " + longName + " 0x0401\n#define WM_SIZE 0x0005\n");
    open();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Message Not Found!", longName + "\t0x0401", "WM_SIZE\t0x0005"}));
    window->MessageIDEdit()->SetWindowText("401");
    window->OnOK();
    EXPECT_EQ(selectedRow(), longName + "\t0x0401");
    EXPECT_EQ(beeps, 0);
}

TEST_F(StartupTest, TheWindowLooksLikeTheTemplate)
{
    write("windows.h", smallHeader);
    open();
    QWidget* w = dialog();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Msg_Scout"));
    const QSize base = AfxDialogBaseUnits(w->font());
    // Dialog units are quarters of the base width and eighths of the base height. Adding half the
    // divisor rounds to the nearest pixel: a base width of 7 gives 1218 + 2 = 1220, over 4 is 305,
    // where plain division would give 304.
    EXPECT_EQ(w->size(), QSize((174 * base.width() + 2) / 4, (133 * base.height() + 4) / 8));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // no sizing frame
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QIcon icon = w->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    // Button face behind the dialog and labels, window colour in the field and list.
    const QPalette& p = w->palette();
    EXPECT_EQ(w->backgroundRole(), QPalette::Window);
    EXPECT_EQ(control(101)->palette().color(control(101)->backgroundRole()), p.color(QPalette::Window));
    EXPECT_EQ(control(102)->palette().color(QPalette::Base), p.color(QPalette::Base));
    // Without two different colours the checks above could not tell a label's background from a
    // field's.
    EXPECT_NE(p.color(QPalette::Window), p.color(QPalette::Base));
}
