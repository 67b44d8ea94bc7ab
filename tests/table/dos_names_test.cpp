/*
 * Compares file names without regard to ASCII case and finds directory entries by such a
 * comparison. Each lookup test gets a new fixture from GoogleTest, makes its entries in the work
 * directory, then asks for a name and checks the spelling that comes back. Tests that make names
 * differing only in case need a case-sensitive file system.
 */
#include "table/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/table/temp_files.h"

namespace {

namespace fs = std::filesystem;
using temp_files::WorkDir;
using temp_files::writeFile;

TEST(SameNameIgnoringCase, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"windows.h", "WINDOWS.H", true},
        {"windows.h", "Windows.H", true},
        {"windows.h", "windows.h", true},
        {"windows.h", "windows.hh", false},
        {"windows.h", "windows_h", false},
        {"a\xC4", "A\xE4", false},  // no case rule for bytes of 0x80 and above
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

class EntryNamedIgnoringCase : public ::testing::Test {
protected:
    WorkDir dir_{"dos-names"};
    void touch(const std::string& name) { writeFile(dir_.path() / name, {}); }
};

TEST_F(EntryNamedIgnoringCase, ExactNameWinsOverOtherCases)
{
    touch("WINDOWS.H");
    touch("windows.h");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "windows.h"), "windows.h");
}

TEST_F(EntryNamedIgnoringCase, FindsTheUpperCaseNameOfADosDisk)
{
    touch("WINDOWS.H");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "windows.h"), "WINDOWS.H");
    // Holds only while the work directory is also the process's current directory.
    EXPECT_EQ(entryNamedIgnoringCase("", "windows.h"), "WINDOWS.H") << "empty directory means the current one";
}

TEST_F(EntryNamedIgnoringCase, SeveralCasesGiveTheFirstInByteOrder)
{
    // The expected name is made last, so creation order cannot give it: 'W' (0x57) sorts before
    // 'w' (0x77), and 'I' (0x49) before 'i' (0x69).
    touch("windows.H");
    touch("Windows.h");
    touch("WINDOWS.H");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "windows.h"), "WINDOWS.H");
}

TEST_F(EntryNamedIgnoringCase, DanglingLinkAndDirectoryCountAsEntries)
{
    // The link's target is never made, so an existence check that follows links would miss this
    // entry.
    fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "windows.h");
    fs::create_directory(dir_.path() / "MSGSCOUT.JNK");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "windows.h"), "windows.h");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "msgscout.jnk"), "MSGSCOUT.JNK");
}

TEST_F(EntryNamedIgnoringCase, NothingWhenAbsentOrUnreadable)
{
    // The wanted name is a prefix of this one, so a prefix match would fail here.
    touch("windows.hpp");
    EXPECT_EQ(entryNamedIgnoringCase(dir_.path(), "windows.h"), std::nullopt);
    EXPECT_EQ(entryNamedIgnoringCase((dir_.path() / "missing").string(), "windows.h"), std::nullopt);
}

}  // namespace
