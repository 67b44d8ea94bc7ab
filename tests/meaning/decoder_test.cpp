// The decoder over the packing table: a case or more for each family of
// packings, 32-bit and 16-bit, with the built-in names and with a header
// tree's own.
#include "meaning/decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index/header_index.h"
#include "meaning/packings.h"
#include "tests/support/index_view.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The rows as -x prints them, without the message's line.
std::vector<std::string> rows(const DecodedParameters& decoded)
{
    // Fields stay in the order the decoder gave them, so comparing two lists checks the order as
    // well as the text.
    std::vector<std::string> r;
    // A field with no meaning ends right after its value, with no trailing space.
    for (const DecodedField& f : decoded.fields)
        r.push_back(f.parameter + " " + f.bits + " " + f.field + " = " + f.value + (f.meaning.empty() ? "" : " " + f.meaning));
    return r;
}

// One row of the table below: a message by name, its raw parameters, which Windows to decode for,
// and the exact text that rows() must give. The parameters are 64 bits wide even for 16-bit cases,
// so that a pointer or stray high bits can be given whole.
struct Case {
    const char* message;
    std::uint64_t wParam;
    std::uint64_t lParam;
    bool win16;
    std::vector<std::string> rows;
};

using Rows = std::vector<std::string>;

// Every member, so a field reused from an earlier decoding shows what it kept.
std::vector<std::string> everything(const DecodedParameters& decoded)
{
    // The members of the result itself come first, then one string for each field. The decoded
    // flag becomes "0" or "1".
    std::vector<std::string> r{std::to_string(decoded.decoded), decoded.message, decoded.namesFrom};
    // This goes beyond rows(): the bit positions, the raw value and the flag are not in the
    // printed text, so a stale one would show only here.
    for (const DecodedField& f : decoded.fields)
        r.push_back(f.parameter + "|" + f.bits + "|" + f.field + "|" + f.value + "|" + f.meaning + "|" +
                    std::to_string(f.firstBit) + "|" + std::to_string(f.lastBit) + "|" + std::to_string(f.raw) +
                    "|" + std::to_string(f.flagged));
    return r;
}

}  // namespace

// Each case is decoded by message name and its printed rows are compared whole, so a missing,
// extra or reordered field fails as surely as a wrong value. A new packing family is covered by
// adding a row to the table.
TEST(Decoder, EachPackingFamilyWithTheBuiltInNames)
{
    // Some values traced: 0x01E00280 splits into a low word 0x0280 = 640 and a high word 0x01E0 =
    // 480. As a signed word 0xFFEC is 65516 - 65536 = -20, and the wheel's 0xFF88 is 65416 - 65536
    // = -120. In the key data 0xC1530001 the low word is 1, bits 16-23 are 0x53, and the top byte
    // 0xC1 = 1100 0001 sets bits 31, 30 and 24. For 0xF012 the low four bits, 0x2, are reported
    // apart from the command 0xF010.
    const Case cases[] = {
        {"WM_SIZE", 2, 0x01E00280, false,
         Rows{"wParam 0-31 type = 0x00000002 SIZE_MAXIMIZED", "lParam 0-15 width = 640 0x0280", "lParam 16-31 height = 480 0x01e0"}},
        // Coordinates are signed: a window left of the screen's edge.
        {"WM_MOVE", 0, 0xFFF6FFEC, false,
         Rows{"wParam 0-31 unused = 0x00000000 unused", "lParam 0-15 x = -20 0xffec", "lParam 16-31 y = -10 0xfff6"}},
        {"WM_MOUSEMOVE", 0x0005, 0x00640032, false,
         Rows{"wParam 0-31 keys = 0x00000005 MK_LBUTTON|MK_SHIFT", "lParam 0-15 x = 50 0x0032", "lParam 16-31 y = 100 0x0064"}},
        // Bits no MK_ name has are left in hexadecimal.
        {"WM_MOUSEMOVE", 0x0101, 0, false,
         Rows{"wParam 0-31 keys = 0x00000101 MK_LBUTTON|0x0100", "lParam 0-15 x = 0 0x0000", "lParam 16-31 y = 0 0x0000"}},
        {"WM_MOUSEWHEEL", 0xFF880008, 0x00C80064, false,
         Rows{"wParam 0-15 keys = 0x0008 MK_CONTROL", "wParam 16-31 wheel delta = -120 0xff88", "lParam 0-15 x = 100 0x0064",
              "lParam 16-31 y = 200 0x00c8"}},
        // Key data: repeat count, scan code, extended, context, previous state, transition.
        {"WM_KEYUP", 0x2E, 0xC1530001, false,
         Rows{"wParam 0-31 key = 0x0000002e VK_DELETE", "lParam 0-15 repeat count = 1 0x0001", "lParam 16-23 scan code = 0x53 83",
              "lParam 24 extended = 1 TRUE", "lParam 25-28 reserved = 0x0 unused", "lParam 29 context (Alt down) = 0 FALSE",
              "lParam 30 previous state (down) = 1 TRUE", "lParam 31 transition (released) = 1 TRUE"}},
        {"WM_CHAR", 0x61, 0x001E0001, true,
         Rows{"wParam 0-15 character = 0x0061 'a'", "lParam 0-15 repeat count = 1 0x0001", "lParam 16-23 scan code = 0x1e 30",
              "lParam 24 extended = 0 FALSE", "lParam 25-28 reserved = 0x0 unused",
              "lParam 29 context (Alt down) = 0 FALSE", "lParam 30 previous state (down) = 0 FALSE",
              "lParam 31 transition (released) = 0 FALSE"}},
        // WM_COMMAND: id, code and control, 32-bit and 16-bit; a menu and an accelerator.
        {"WM_COMMAND", 0x03000065, 0x00010234, false,
         Rows{"wParam 0-15 id = 0x0065 101", "wParam 16-31 code = 0x0300 EN_CHANGE", "lParam 0-31 control = 0x00010234 HWND"}},
        {"WM_COMMAND", 0x0065, 0x03000234, true,
         Rows{"wParam 0-15 id = 0x0065 101", "lParam 0-15 control = 0x0234 HWND", "lParam 16-31 code = 0x0300 EN_CHANGE"}},
        {"WM_COMMAND", 0x00000065, 0, false,
         Rows{"wParam 0-15 id = 0x0065 101", "wParam 16-31 code = 0x0000 from a menu", "lParam 0-31 control = 0x00000000 null"}},
        {"WM_COMMAND", 0x00010065, 0, false,
         Rows{"wParam 0-15 id = 0x0065 101", "wParam 16-31 code = 0x0001 from an accelerator",
              "lParam 0-31 control = 0x00000000 null"}},
        {"WM_ACTIVATE", 0x00010002, 0x1234, false,
         Rows{"wParam 0-15 state = 0x0002 WA_CLICKACTIVE", "wParam 16-31 minimized = 0x0001 TRUE",
              "lParam 0-31 other window = 0x00001234 HWND"}},
        {"WM_ACTIVATE", 0x0001, 0x00011234, true,
         Rows{"wParam 0-15 state = 0x0001 WA_ACTIVE", "lParam 0-15 other window = 0x1234 HWND",
              "lParam 16-31 minimized = 0x0001 TRUE"}},
        {"WM_VSCROLL", 0x00280005, 0, false,
         Rows{"wParam 0-15 request = 0x0005 SB_THUMBTRACK", "wParam 16-31 position = 40 0x0028",
              "lParam 0-31 scroll bar = 0x00000000 null"}},
        {"WM_HSCROLL", 0x0000, 0x12340028, true,
         Rows{"wParam 0-15 request = 0x0000 SB_LINELEFT", "lParam 0-15 position = 40 0x0028",
              "lParam 16-31 scroll bar = 0x1234 HWND"}},
        {"WM_MENUSELECT", 0x80900007, 0x5678, false,
         Rows{"wParam 0-15 item id or submenu index = 0x0007 7", "wParam 16-31 item flags = 0x8090 MF_POPUP|MF_HILITE|MF_MOUSESELECT",
              "lParam 0-31 menu = 0x00005678 HMENU"}},
        {"WM_MENUSELECT", 0x0007, 0x56782000, true,
         Rows{"wParam 0-15 item id or popup menu = 0x0007 7", "lParam 0-15 item flags = 0x2000 MF_SYSMENU",
              "lParam 16-31 menu = 0x5678 HMENU"}},
        {"WM_CTLCOLOR", 0x0A0B, 0x00011234, true,
         Rows{"wParam 0-15 device context = 0x0a0b HDC", "lParam 0-15 control = 0x1234 HWND",
              "lParam 16-31 control type = 0x0001 CTLCOLOR_EDIT"}},
        // SC_ with the low four bits the system uses masked off.
        {"WM_SYSCOMMAND", 0xF012, 0, false,
         Rows{"wParam 0-31 command = 0x0000f012 SC_MOVE (low bits 0x2)", "lParam 0-15 x = 0 0x0000", "lParam 16-31 y = 0 0x0000"}},
        // HT codes below zero in a 16-bit field; the mouse message by name.
        {"WM_SETCURSOR", 0x1234, 0x0201FFFE, false,
         Rows{"wParam 0-31 window under the cursor = 0x00001234 HWND", "lParam 0-15 hit test = 0xfffe HTERROR",
              "lParam 16-31 mouse message = 0x0201 WM_LBUTTONDOWN"}},
        {"WM_SHOWWINDOW", 1, 3, false,
         Rows{"wParam 0-31 shown = 0x00000001 TRUE", "lParam 0-31 reason = 0x00000003 SW_PARENTOPENING"}},
        {"WM_SIZING", 8, 0x0012FA30, false,
         Rows{"wParam 0-31 edge = 0x00000008 WMSZ_BOTTOMRIGHT", "lParam 0-31 window rectangle = 0x0012fa30 pointer to RECT"}},
        // Pointers by what they point at; a text buffer with its size.
        {"WM_CREATE", 0, 0x0012FA30, false,
         Rows{"wParam 0-31 unused = 0x00000000 unused", "lParam 0-31 create data = 0x0012fa30 pointer to CREATESTRUCT"}},
        {"WM_WINDOWPOSCHANGED", 0, 0, false,
         Rows{"wParam 0-31 unused = 0x00000000 unused", "lParam 0-31 position = 0x00000000 null"}},
        {"WM_GETTEXT", 256, 0x0012FA30, false,
         Rows{"wParam 0-31 buffer size = 256 0x00000100", "lParam 0-31 buffer = 0x0012fa30 pointer to a text buffer of 256 characters"}},
        {"WM_NOTIFY", 0x3E9, 0x0012FA30, false,
         Rows{"wParam 0-31 control id = 0x000003e9 1001", "lParam 0-31 header = 0x0012fa30 pointer to NMHDR"}},
        // An unused parameter that is not zero is flagged.
        {"WM_PAINT", 7, 0, false, Rows{"wParam 0-31 unused = 0x00000007 unused, not zero", "lParam 0-31 unused = 0x00000000 unused"}},
        // 64-bit parameters: a pointer takes all of them; bits above a 32-bit packing are flagged.
        {"WM_CREATE", 0, 0x00007FF612340000, false,
         Rows{"wParam 0-31 unused = 0x00000000 unused", "lParam 0-63 create data = 0x00007ff612340000 pointer to CREATESTRUCT"}},
        {"WM_SIZE", 0, 0x0000000101E00280, false,
         Rows{"wParam 0-31 type = 0x00000000 SIZE_RESTORED", "lParam 0-15 width = 640 0x0280", "lParam 16-31 height = 480 0x01e0",
              "lParam 32-63 high bits = 0x00000001 not part of the packing, not zero"}},
        // -1 given as 64 bits is a 32-bit -1.
        {"EM_SETSEL", 0, 0xFFFFFFFFFFFFFFFF, false, Rows{"wParam 0-31 start = 0 0x00000000", "lParam 0-31 end = -1 0xffffffff"}},
        {"EM_SETSEL", 0, 0xFFFF0000, true, Rows{"wParam 0-15 unused = 0x0000 unused", "lParam 0-15 start = 0 0x0000", "lParam 16-31 end = -1 0xffff"}},
        {"EM_LINESCROLL", 0, 0x00020003, true,
         Rows{"wParam 0-15 unused = 0x0000 unused", "lParam 0-15 lines = 3 0x0003", "lParam 16-31 characters = 2 0x0002"}},
        {"WM_MDIACTIVATE", 1, 0x56781234, true,
         Rows{"wParam 0-15 activated = 0x0001 TRUE", "lParam 0-15 child activated = 0x1234 HWND",
              "lParam 16-31 child deactivated = 0x5678 HWND"}},
        {"WM_MDISETMENU", 0x1111, 0x2222, false,
         Rows{"wParam 0-31 frame menu = 0x00001111 HMENU", "lParam 0-31 window menu = 0x00002222 HMENU"}},
        {"WM_MDISETMENU", 0, 0x22221111, true,
         Rows{"wParam 0-15 refresh = 0x0000 FALSE", "lParam 0-15 frame menu = 0x1111 HMENU", "lParam 16-31 window menu = 0x2222 HMENU"}},
        {"WM_DDE_DATA", 0x1234, 0xC0010056, true,
         Rows{"wParam 0-15 sender = 0x1234 HWND", "lParam 0-15 data = 0x0056 HGLOBAL", "lParam 16-31 item = 0xc001 ATOM"}},
        {"WM_DDE_DATA", 0x1234, 0x00AB0000, false,
         Rows{"wParam 0-31 sender = 0x00001234 HWND", "lParam 0-31 packed parameters (UnpackDDElParam) = 0x00ab0000 HGLOBAL"}},
        {"WM_VKEYTOITEM", 0x00030026, 0x1234, false,
         Rows{"wParam 0-15 key = 0x0026 VK_UP", "wParam 16-31 caret position = 3 0x0003", "lParam 0-31 list box = 0x00001234 HWND"}},
        {"WM_PARENTNOTIFY", 0x0001, 0x00651234, true,
         Rows{"wParam 0-15 event = 0x0001 WM_CREATE", "lParam 0-15 child window or x = 0x1234 4660", "lParam 16-31 child id or y = 0x0065 101"}},
        // A control's messages: a status bar part with its drawing flags in place.
        {"SB_SETTEXTA", 0x0203, 0x0012FA30, false,
         Rows{"wParam 0-7 part = 3 0x03", "wParam 8-15 drawing = 0x02 SBT_POPOUT", "wParam 16-31 unused = 0x0000 unused",
              "lParam 0-31 text = 0x0012fa30 pointer to text"}},
        {"HKM_SETHOTKEY", 0x0641, 0, false,
         Rows{"wParam 0-7 key = 0x41 'A' key", "wParam 8-15 modifiers = 0x06 HOTKEYF_CONTROL|HOTKEYF_ALT",
              "wParam 16-31 unused = 0x0000 unused", "lParam 0-31 unused = 0x00000000 unused"}},
        {"LVM_GETNEXTITEM", 0xFFFFFFFF, 2, false,
         Rows{"wParam 0-31 start after = -1 0xffffffff", "lParam 0-31 relation = 0x00000002 LVNI_SELECTED"}},
        {"TVM_EXPAND", 0x8001, 0x00ABCDEF, false,
         Rows{"wParam 0-31 action = 0x00008001 TVE_COLLAPSE|TVE_COLLAPSERESET", "lParam 0-31 item = 0x00abcdef HTREEITEM"}},
        {"BM_SETCHECK", 1, 0, true, Rows{"wParam 0-15 state = 0x0001 BST_CHECKED", "lParam 0-31 unused = 0x00000000 unused"}},
    };
    // Neither names nor a window class is set, so names come from the built-in facts and no class
    // narrows down a code.
    DecodeContext context;
    for (const Case& c : cases) {
        // The context is carried from case to case, so this must be set for each one, or a 32-bit
        // case would follow a 16-bit one with the wrong packing.
        context.win16 = c.win16;
        // Decoding by name rather than by number keeps the table clear of numbers that several
        // controls' messages share.
        const DecodedParameters decoded = decodeParametersOf(c.message, c.wParam, c.lParam, context);
        // A message that was not decoded has no rows worth comparing, so the test ends here. The
        // checks below let the other cases run on after a failure.
        ASSERT_TRUE(decoded.decoded) << c.message;
        EXPECT_EQ(rows(decoded), c.rows) << c.message << (c.win16 ? " --win16" : "");
        // With no header names in the context, the result must say that its names are the built-in
        // ones.
        EXPECT_EQ(decoded.namesFrom, "built-in") << c.message;
    }
}

// The same number is looked up under different settings of one context, so the order of the
// assignments matters: each check depends on the Windows and the class set last.
TEST(Decoder, ANumberIsDecodedAsItsNameInThatWindows)
{
    // A new context means 32-bit Windows with no window class.
    DecodeContext context;
    // 0x00B1 is EM_SETSEL in 32-bit Windows; in 16-bit it was 0x0401, which
    // it shares with LB_ADDSTRING, CB_LIMITTEXT, BM_SETCHECK ...
    EXPECT_EQ(decodeParameters(0x00B1, 0, 5, context).message, "EM_SETSEL");
    // From here on the lookups use the 16-bit numbers, until the flag is put back below.
    context.win16 = true;
    // 0x00B1 belongs to no decoded message in 16-bit Windows. The result says so through its flag
    // and does not fall back to the 32-bit name.
    EXPECT_FALSE(decodeParameters(0x00B1, 0, 5, context).decoded);
    // Window class names do not depend on case in Windows, and the tests here spell them in
    // several ways on purpose of the lookup: "edit" and "EDIT", "ListBox" and "listbox".
    const WindowClass* edit = findWindowClass("edit");
    const WindowClass* listBox = findWindowClass("ListBox");
    // The class is what settles a shared number: 0x0401 is 0x0400 + 1, the second message of each
    // control's own range, and only the control's class tells which message is meant.
    context.windowClass = edit;
    EXPECT_EQ(decodeParameters(0x0401, 0, 5, context).message, "EM_SETSEL");
    // Same number and parameters as before, with only the class changed, so the different name can
    // come from nothing else.
    context.windowClass = listBox;
    EXPECT_EQ(decodeParameters(0x0401, 0, 5, context).message, "LB_ADDSTRING");
    // A message with no packing, and a number with no name.
    context.win16 = false;
    // The class is cleared so that the two failures below are due to the message alone.
    context.windowClass = nullptr;
    // By name and by number, an unknown message gives a result with decoded false.
    EXPECT_FALSE(decodeParametersOf("WM_NOSUCH", 0, 0, context).decoded);
    EXPECT_FALSE(decodeParameters(0x7FF0, 0, 0, context).decoded);
}

// One scratch and one result reused message after message (as a trace's
// lines are decoded) give what a fresh decoding gives: messages with more
// fields and fewer in turn, with and without a class, both Windows, numbers
// with no packing between them, and values with high bits and without.
TEST(Decoder, DecodingIntoAReusedResultGivesWhatAFreshDecodingGives)
{
    // Both objects live outside the loops, so whatever a decoding leaves in them meets the next
    // one. Declared inside, they would be new each time and the test would prove nothing.
    DecodeScratch scratch;
    DecodedParameters reused;
    // The mix covers zero, a small value, two filled words, a negative number in 64 bits, a value
    // with bits above 31 (0x123456789A has 0x12 there) and a system command with its low bits set
    // (0xF02A).
    const std::uint64_t values[] = {0, 1, 0x00050002, 0xFFFFFFFFFFFFFFFE, 0x123456789A, 0xF02A};
    // The null entry decodes without a class. The other two make shared numbers resolve to
    // different messages on the same scratch.
    const WindowClass* classes[] = {nullptr, findWindowClass("edit"), findWindowClass("ListBox")};
    // Counts decodings across all the loops, so that the parameters keep changing from one message
    // to the next.
    std::size_t turn = 0;
    for (const bool win16 : {false, true})
        for (const WindowClass* windowClass : classes)
            for (const MessagePacking& m : messagePackings()) {
                // A message may exist in one Windows only; its number for the other is then
                // negative.
                const int number = win16 ? m.number16 : m.number32;
                // Each message is followed by 0x7FF0, which has no packing, so a result full of
                // fields is reused for one that was not decoded and then filled again. A message
                // without a number here is replaced by 0x7FF0 too, as a negative number must not
                // be cast to a WORD and decoded.
                for (const WORD n : {static_cast<WORD>(number < 0 ? 0x7FF0 : number), WORD{0x7FF0}}) {
                    // The context is new each time; only the scratch and the result are carried
                    // over.
                    DecodeContext context;
                    context.win16 = win16;
                    context.windowClass = windowClass;
                    // wParam takes the next value at each turn, while lParam starts at the fourth
                    // and moves on every second turn. Turn 0 pairs 0 with 0xFFFFFFFFFFFFFFFE, turn
                    // 1 pairs 1 with that same value, and turn 2 pairs 0x00050002 with
                    // 0x123456789A.
                    const std::uint64_t wParam = values[turn % std::size(values)];
                    const std::uint64_t lParam = values[(turn / 2 + 3) % std::size(values)];
                    ++turn;
                    // The reused result is overwritten in place, so every member has to be set or
                    // cleared by this call.
                    decodeParametersInto(n, wParam, lParam, context, scratch, reused);
                    // The by-value call builds its own result from the same input and serves as
                    // the expected answer. The first difference ends the test, and the message
                    // names the packing row it happened on.
                    ASSERT_EQ(everything(reused), everything(decodeParameters(n, wParam, lParam, context)))
                        << m.name << (win16 ? " --win16" : "");
                }
            }
}

// wParam 0x00010065 holds id 0x65 and code 1, a code that several control families define with
// different meanings.
TEST(Decoder, WithAClassWmCommandsCodeIsNamedByTheClassesFamilyOnly)
{
    DecodeContext context;
    // Decodes the same WM_COMMAND for a given class, or for none when passed null. lParam must not
    // be zero: code 1 with no control reads as "from an accelerator". Field 1 is the code, after
    // the id in field 0, and its text is returned as a copy because the decoded result ends with
    // the statement.
    const auto codeOf = [&](const char* windowClass) {
        context.windowClass = windowClass ? findWindowClass(windowClass) : nullptr;
        return decodeParametersOf("WM_COMMAND", 0x00010065, 0x1234, context).fields[1].meaning;
    };
    EXPECT_EQ(codeOf("listbox"), "LBN_SELCHANGE");
    EXPECT_EQ(codeOf("ComboBox"), "CBN_SELCHANGE");
    EXPECT_EQ(codeOf("Static"), "STN_DBLCLK");
    // With no class there is nothing to choose by, so each family that has a code 1 is named,
    // joined by "or".
    EXPECT_EQ(codeOf(nullptr), "BN_PAINT or LBN_SELCHANGE or CBN_SELCHANGE or STN_DBLCLK");
}

namespace {

// Gives each test its own temporary directory, in which a small windows.h stands for a whole
// header tree.
class DecoderOnHeaders : public ::testing::Test {
protected:
    // Writes the text as windows.h and indexes it from there, with nothing passed in the second
    // argument. The tests wrap the result in a ViewedIndex before they read names from it.
    HeaderIndex index(const std::string& windowsH)
    {
        return buildHeaderIndex(temp.write("windows.h", windowsH).string(), {});
    }

    // A member, so the directory lasts as long as the test that uses it.
    test_support::TempDir temp{"decoder"};
};

}  // namespace

// A 16-bit windows.h gives its own names; sets it does not define fall back
// to the built-in ones, and the output says so.
TEST_F(DecoderOnHeaders, AHeadersOwnNamesComeFirstAndTheRestFromTheBuiltInFacts)
{
    // The header names the WM_SIZE codes in its own way and defines no MK_ flags at all, which
    // gives one set to take from the header and one to fall back on. EM_SETSEL and LB_ADDSTRING
    // both come to 0x0400 + 1 = 0x0401.
    const test_support::ViewedIndex headers(index(
        "#define WM_SIZE 0x0005\n"
        "#define WM_MOUSEMOVE 0x0200\n"
        "#define WM_USER 0x0400\n"
        "#define EM_SETSEL (WM_USER+1)\n"
        "#define LB_ADDSTRING (WM_USER+1)\n"
        "#define SIZENORMAL 0\n"
        "#define SIZEICONIC 1\n"
        "#define SIZEFULLSCREEN 2\n"));
    // Declared after the index it is made from and before the context that points to it, so that
    // each outlasts what uses it.
    const MeaningNames names = MeaningNames::fromIndex(headers);
    DecodeContext context;
    // The context holds only a pointer, so names must stay alive for as long as the context is
    // decoded with.
    context.names = &names;
    context.win16 = true;
    // Code 1 would be SIZE_MINIMIZED by the built-in names, so SIZEICONIC can only have come from
    // the header.
    const DecodedParameters size = decodeParameters(0x0005, 1, 0x00200040, context);
    EXPECT_EQ(size.fields[0].meaning, "SIZEICONIC");
    EXPECT_EQ(size.namesFrom, "headers");
    // The source of the names is told for each result, not for the context: the same context that
    // just answered "headers" answers "built-in" here.
    const DecodedParameters mouse = decodeParameters(0x0200, 1, 0, context);
    EXPECT_EQ(mouse.fields[0].meaning, "MK_LBUTTON");
    EXPECT_EQ(mouse.namesFrom, "built-in");
    // The header's own number for a control message, the class deciding.
    context.windowClass = findWindowClass("EDIT");
    EXPECT_EQ(decodeParameters(0x0401, 0, 0x00050002, context).message, "EM_SETSEL");
    // Without a class both messages at 0x0401 fit, and EM_SETSEL is the one defined first.
    context.windowClass = nullptr;
    EXPECT_EQ(decodeParameters(0x0401, 0, 0x00050002, context).message, "EM_SETSEL");  // the header's order

    // A scratch used with the built-in names first finds the packings again
    // for the headers' names.
    DecodeScratch scratch;
    // The scratch and the result are shared by the three decodings below, and their order is the
    // point: built-in names first, then the header's.
    DecodedParameters reused;
    // A second context with no names set, which means the built-in ones.
    DecodeContext builtIn;
    builtIn.win16 = true;
    // Fills the scratch with what was found for message 0x0005 under the built-in names.
    decodeParametersInto(0x0005, 1, 0x00200040, builtIn, scratch, reused);
    EXPECT_EQ(reused.fields[0].meaning, "SIZE_MINIMIZED");
    EXPECT_EQ(reused.namesFrom, "built-in");
    context.windowClass = findWindowClass("EDIT");
    // The number and both parameters are the same as in the last call, so a scratch that went by
    // the number alone would still answer SIZE_MINIMIZED.
    decodeParametersInto(0x0005, 1, 0x00200040, context, scratch, reused);
    EXPECT_EQ(reused.fields[0].meaning, "SIZEICONIC");
    EXPECT_EQ(reused.namesFrom, "headers");
    // The same scratch then goes on to another message, whose number and name also come from the
    // header.
    decodeParametersInto(0x0401, 0, 0x00050002, context, scratch, reused);
    EXPECT_EQ(reused.message, "EM_SETSEL");
}

// Two cases that look alike but differ: one name defined twice is printed once, while two names
// for one value are both printed.
TEST_F(DecoderOnHeaders, CodesAndFlagsWithSeveralNamesAreNamedOnceEach)
{
    // SIZE_RESTORED appears a second time under a condition, with the same value. SC_ICON is
    // defined through SC_MINIMIZE, so both are 0xF020.
    const test_support::ViewedIndex headers(index(
        "#define WM_SIZE 0x0005\n"
        "#define WM_SYSCOMMAND 0x0112\n"
        "#define SIZE_RESTORED 0\n"
        "#ifdef OLD\n"
        "#define SIZE_RESTORED 0\n"
        "#endif\n"
        "#define SC_MINIMIZE 0xF020\n"
        "#define SC_ICON SC_MINIMIZE\n"));
    const MeaningNames names = MeaningNames::fromIndex(headers);
    DecodeContext context;
    context.names = &names;
    // The repeated definition must not give "SIZE_RESTORED or SIZE_RESTORED".
    EXPECT_EQ(decodeParameters(0x0005, 0, 0, context).fields[0].meaning, "SIZE_RESTORED");
    // The low four bits of 0xF020 are zero, so no low bits are added after the names, which come
    // in the order defined.
    EXPECT_EQ(decodeParameters(0x0112, 0xF020, 0, context).fields[0].meaning, "SC_MINIMIZE or SC_ICON");
}
