/*
 * Feeds readUserNames whole texts and checks what comes back: the names it accepted, and a problem
 * with a line number, counted from 1, for each line it refused.
 */
#include <gtest/gtest.h>

#include "trace/user_names.h"

TEST(UserNames, ReadsNameEqualsHexNumberLinesWithComments)
{
    const UserNamesFile file = readUserNames("# our messages\n"
                                             "MYAPP_SETMODE=0x0402\r\n"
                                             "  MYAPP_GETMODE = 403   # the other one\n"
                                             "\n"
                                             "MyApp_Refresh=C0F1");
    ASSERT_TRUE(file.problems.empty());
    ASSERT_EQ(file.names.size(), 3u);
    EXPECT_EQ(file.names[0].name, "MYAPP_SETMODE");
    EXPECT_EQ(file.names[0].number, 0x0402);
    EXPECT_EQ(file.names[1].name, "MYAPP_GETMODE");
    EXPECT_EQ(file.names[1].number, 0x0403);
    EXPECT_EQ(file.names[2].number, 0xC0F1);
}

TEST(UserNames, NamesEachWrongLineByItsNumber)
{
    // Only GOOD is kept. Values are read as hexadecimal, so 10000 is one past 0xFFFF, and 12zz
    // fails as a whole instead of counting as 12.
    const UserNamesFile file = readUserNames("GOOD=1\nno equals sign\n9LIVES=2\nBAD=10000\nBAD2=12zz\nBAD3=\n");
    ASSERT_EQ(file.names.size(), 1u);
    ASSERT_EQ(file.problems.size(), 5u);
    EXPECT_EQ(file.problems[0].line, 2u);
    EXPECT_EQ(file.problems[1].line, 3u);
    EXPECT_EQ(file.problems[2].line, 4u);
    EXPECT_EQ(file.problems[3].line, 5u);
    EXPECT_EQ(file.problems[4].line, 6u);
}
