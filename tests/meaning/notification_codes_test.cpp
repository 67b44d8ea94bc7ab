/*
 * Checks how notification codes are recognised by name, matched by number and looked up in a set
 * of names. A name's prefix gives its family, and the family tells which message carries the code,
 * WM_NOTIFY or WM_COMMAND. Typed text goes through readParameterNumber, and the value is then
 * compared by codeMatches and looked up with notificationsOf. The lookup is tried on the built-in
 * names and on names read from a small header tree.
 */
#include "meaning/notification_families.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "index/header_index.h"
#include "meaning/meaning_names.h"
#include "meaning/parameter_numbers.h"
#include "tests/support/index_view.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(NotificationCodes, FamiliesAndWhatIsNoCode)
{
    EXPECT_EQ(notificationFamilyOf("NM_CUSTOMDRAW")->carrier, "WM_NOTIFY");
    EXPECT_EQ(notificationFamilyOf("LVN_ITEMCHANGED")->carrier, "WM_NOTIFY");
    EXPECT_EQ(notificationFamilyOf("EN_CHANGE")->carrier, "WM_COMMAND");
    EXPECT_EQ(notificationFamilyOf("CBEN_GETDISPINFOA")->prefix, "CBEN_");
    // Range markers, messages, an event mask and bare prefixes all resemble codes but must give no
    // family.
    for (const char* notCode : {"NM_FIRST", "LVN_LAST", "LVM_GETITEMA", "WM_NOTIFY", "ENM_CHANGE", "EN", "NM_"})
        EXPECT_EQ(notificationFamilyOf(notCode), nullptr) << notCode;
}

// The forms a user types for NM_CUSTOMDRAW (-12): 32 bits, signed or not, and
// the 16-bit form, each read as -N reads it.
TEST(NotificationCodes, EveryFormOfACodeNamesTheSameNotification)
{
    // The flag says whether the text is read as decimal; otherwise it is hexadecimal, so "-C" is
    // -12. The unsigned forms are 2^32 - 12 = 4294967284 and 2^16 - 12 = 0xFFF4.
    const std::pair<const char*, bool> forms[] = {
        {"FFFFFFF4", false}, {"0xfffffff4", false}, {"-12", true}, {"4294967284", true}, {"FFF4", false}, {"-C", false}};
    for (const auto& [text, decimal] : forms) {
        const ParameterNumber code = readParameterNumber(text, decimal, 32);
        // The value is dereferenced below, so a failed reading must end the test here.
        ASSERT_TRUE(code.value) << text << ": " << code.reason;
        EXPECT_TRUE(codeMatches(-12, static_cast<std::uint32_t>(*code.value))) << text;
        const auto found = MeaningNames::builtIn().notificationsOf(static_cast<std::uint32_t>(*code.value));
        ASSERT_FALSE(found.empty()) << text;
        EXPECT_EQ(found.front().name, "NM_CUSTOMDRAW") << text;
    }
    // A WM_COMMAND code of 16 bits is not a 32-bit one with its high bits set.
    EXPECT_TRUE(codeMatches(0x0300, 0x0300));
    EXPECT_FALSE(codeMatches(0x0300, 0x00010300));
    // 0xFFF5 is -11 as a signed word, one off from -12.
    EXPECT_FALSE(codeMatches(-12, 0x0000FFF5));
    // The first number does not fit in 32 bits. Cut down to its low half it would wrongly match.
    EXPECT_FALSE(codeMatches(0x1FFFFFFFF, 0xFFFFFFFF));
}

TEST(NotificationCodes, FromAHeaderTreeInTheOrderDefinedWithTheirPlaces)
{
    const test_support::TempDir dir("codes");
    // The codes sit in an included file, so finding them shows that includes are followed.
    dir.write("windows.h", "#define WM_NOTIFY 0x004E\n"
                           "#include \"commctrl.h\"\n");
    // Unsigned arithmetic wraps: 0 - 12 gives 0xFFFFFFF4, and 0 - 100 - 1 gives 0xFFFFFF9B.
    dir.write("commctrl.h", "#define NM_FIRST (0U-0U)\n"
                            "#define NM_CUSTOMDRAW (NM_FIRST-12)\n"
                            "#define LVN_FIRST (0U-100U)\n"
                            "#define LVN_ITEMCHANGED (LVN_FIRST-1)\n"
                            "#define BN_CLICKED 0\n"
                            "#define STN_CLICKED 0\n");
    const test_support::ViewedIndex index(buildHeaderIndex((dir / "windows.h").string(), {}));
    const MeaningNames names = MeaningNames::fromIndex(index);
    const auto custom = names.notificationsOf(0xFFFFFFF4);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].name, "NM_CUSTOMDRAW");
    EXPECT_EQ(fs::path(custom[0].file).filename(), "commctrl.h");
    EXPECT_EQ(custom[0].line, 2u);
    ASSERT_EQ(names.notificationsOf(0xFFFFFF9B).size(), 1u);  // -101
    const auto zero = names.notificationsOf(0);
    // NM_FIRST is 0 as well but only marks a range, so just two names remain.
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0].name, "BN_CLICKED");
    EXPECT_EQ(zero[1].name, "STN_CLICKED");
    // The tree's codes, not the built-in ones: it has no EN_CHANGE.
    EXPECT_TRUE(names.notificationsOf(0x0300).empty());
    EXPECT_TRUE(names.notificationsFromHeaders());
    // Codes are never messages.
    EXPECT_TRUE(names.messagesNamed("NM_CUSTOMDRAW", false).empty());
}
