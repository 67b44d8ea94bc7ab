#include "index/message_families.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageFamilies, FamilyIsThePrefixUpToTheFirstUnderscore)
{
    EXPECT_EQ(messageFamily("WM_SIZE"), "WM_");
    EXPECT_EQ(messageFamily("SBM_SETPOS"), "SBM_");
    EXPECT_EQ(messageFamily("SB_SETTEXTA"), "SB_");
    EXPECT_EQ(messageFamily("CBEM_INSERTITEMA"), "CBEM_");
    EXPECT_EQ(messageFamily("EN_CHANGE"), "");   // notification codes are no family
    EXPECT_EQ(messageFamily("WMSZ_LEFT"), "");
    EXPECT_EQ(messageFamily("WM_"), "");
    EXPECT_EQ(messageFamily("wm_size"), "");
}

// Each family is found by its prefix whatever its length (two to eight
// bytes), and a name that differs from one in any byte of its prefix, or
// whose first '_' comes later, is of none.
TEST(MessageFamilies, EveryFamilyByItsWholePrefixAndNoOther)
{
    const std::string_view prefixes[] = {
        "WM_",  "EM_",  "SBM_", "BM_",  "CBEM_", "CBM_", "CB_",  "STM_",     "LB_",  "DM_",  "CCM_",
        "LVM_", "TVM_", "HDM_", "TCM_", "TBM_",  "TB_",  "TTM_", "SB_",      "PBM_", "UDM_", "RB_",
        "ACM_", "HKM_", "IPM_", "PGM_", "BCM_",  "DTM_", "MCM_", "LM_",      "TDM_", "CDM_", "PSM_",
        "BFFM_", "MCIWNDM_", "OCM_", "NIN_", "MM_", "NCM_", "IE_", "FM_"};
    for (const std::string_view prefix : prefixes) {
        const std::string p(prefix);
        EXPECT_EQ(messageFamily(p + "X"), prefix);
        EXPECT_EQ(messageFamily(p + "LONGER_NAME_WITH_MORE_UNDERSCORES"), prefix);
        EXPECT_EQ(messageFamily(p), "") << p;  // nothing after the prefix
        for (std::size_t k = 0; k < p.size(); ++k) {  // every family's prefix is capitals and '_'
            std::string changed = p + "X";
            changed[k] = 'q';
            EXPECT_EQ(messageFamily(changed), "") << changed;
        }
        EXPECT_EQ(messageFamily("Q" + p + "X"), "") << p;  // the prefix later in the name
    }
    EXPECT_EQ(messageFamily("MCIWNDMX_X"), "");  // a first '_' past eight bytes
    EXPECT_EQ(messageFamily("ABCDEFGHWM_X"), "");
    EXPECT_EQ(messageFamily("_WM_X"), "");
    EXPECT_EQ(messageFamily(""), "");
    EXPECT_EQ(messageFamily("W_"), "");
    EXPECT_EQ(messageFamily("A_B"), "");
}

TEST(MessageFamilies, TheRuleKeepsPrefixSharingConstantsOut)
{
    struct Case {
        const char* name;
        std::int64_t value;
        bool plainNumber;
        bool refersToMessage;
        bool message;
    };
    const Case cases[] = {
        {"WM_SIZE", 0x0005, true, false, true},
        {"WM_KEYDOWN", 0x0100, false, false, true},   // an alias of a WM_ name
        {"WM_USER", 0x0400, true, false, true},
        {"WM_X", 0x10000, true, false, false},        // no message number
        {"WM_X", -1, true, false, false},
        {"SB_LINEUP", 0, true, false, false},         // scroll-bar codes
        {"SB_ENDSCROLL", 8, true, false, false},
        {"SB_SIMPLEID", 0xFF, true, false, false},
        {"SB_SETTEXTA", 0x0401, false, true, true},   // (WM_USER+1)
        {"LB_ERR", -1, true, false, false},
        {"LB_OKAY", 0, true, false, false},
        {"CB_ERR", -1, true, false, false},
        {"CB_OKAY", 0, true, false, false},
        {"LB_ADDSTRING", 0x0180, true, false, true},  // the list box's own block
        {"LB_LASTOFBLOCK", 0x01CF, true, false, true},  // the block's last number
        {"LB_PASTBLOCK", 0x01D0, true, false, false},
        {"TTM_LASTPRIVATE", 0x7FFF, true, false, true},  // the private numbers' last
        {"TTM_PASTPRIVATE", 0x8000, true, false, false},
        {"MM_JOY1MOVE", 0x03A0, true, false, true},    // mmsystem.h's block, both ends
        {"MM_LASTOFBLOCK", 0x03DF, true, false, true},
        {"MM_TEXT", 1, true, false, false},            // mapping modes
        {"MM_PRIVATE", 0x0400, true, false, false},    // no private numbers for MM_
        {"FM_INFO_32BPP", 0x0400, true, false, false}, // winddi.h's font flags
        {"FM_GETFOCUS", 0x0600, false, true, true},    // (WM_USER + 0x0200)
        {"NCM_GETADDRESS", 0x0401, false, true, true},
        {"IE_GETINK", 0x0496, false, true, true},
        {"IE_MSGFIRST", 0x0496, false, true, false},   // a base
        {"LB_MSGMAX", 0x01B3, true, false, false},    // a bound
        {"EM_GETSEL", 0x00B0, true, false, true},
        {"EM_GETSEL", 0x0400, false, true, true},     // 16-bit: (WM_USER+0)
        {"BM_GETCHECK", 0x00F0, true, false, true},
        {"SBM_SETPOS", 0x00E0, true, false, true},
        {"STM_SETICON", 0x0170, true, false, true},
        {"CB_ADDSTRING", 0x0143, true, false, true},
        {"DM_COPY", 2, true, false, false},           // DEVMODE flags
        {"DM_SPECVERSION", 0x0401, true, false, false},
        {"DM_IN_BUFFER", 8, false, false, false},     // DM_MODIFY
        {"DM_SETDEFID", 0x0401, false, true, true},
        {"DM_POINTERHITTEST", 0x0250, true, false, true},
        {"TB_LINEUP", 0, true, false, false},         // trackbar codes
        {"TB_ENABLEBUTTON", 0x0401, false, true, true},
        {"TTM_ACTIVATE", 0x0401, true, false, true},  // plain, among the private numbers
        {"LVM_FIRST", 0x1000, true, false, false},    // a base
        {"LVM_GETBKCOLOR", 0x1000, false, true, true},
        {"CCM_LAST", 0x2200, false, true, false},
        {"OCM__BASE", 0x2000, false, true, false},
        {"OCM_COMMAND", 0x2111, false, true, true},
        {"NIN_KEYSELECT", 0x0401, false, true, true},
        {"EN_CHANGE", 0x0300, true, false, false},
        {"BN_CLICKED", 0, true, false, false},
        {"LBN_SELCHANGE", 1, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMessage(c.name, c.value, c.plainNumber, c.refersToMessage), c.message) << c.name;
}

TEST(MessageFamilies, BasesCountUpFromTheUserNumbers)
{
    EXPECT_TRUE(isMessageBase("WM_USER", 0x0400));
    EXPECT_TRUE(isMessageBase("WM_APP", 0x8000));
    EXPECT_TRUE(isMessageBase("LVM_FIRST", 0x1000));
    EXPECT_TRUE(isMessageBase("TV_FIRST", 0x1100));  // no family of its own
    EXPECT_TRUE(isMessageBase("OCM__BASE", 0x2000));
    EXPECT_FALSE(isMessageBase("NM_FIRST", 0));
    EXPECT_FALSE(isMessageBase("LVN_FIRST", -100));
    EXPECT_FALSE(isMessageBase("LVM_SETITEM", 0x1006));
}

}  // namespace
