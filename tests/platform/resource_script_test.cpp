/*
 * Checks resource scripts from two sides: the one embedded in the program, reached through
 * AfxResourceScript, and short ones handed straight to parseResourceScript. The embedded lookup
 * dialog is compared value by value with its controls in template order, and the icon is followed
 * from its name to the bytes of its file. The short scripts then cover the styles that statements
 * imply, and malformed input, which must throw an error naming the line.
 */
#include "platform/resource_script.h"

#include <gtest/gtest.h>

#include "platform/resources.h"

namespace {

// A function that returns a value cannot use ASSERT, so a missing template is first noted by
// EXPECT and then at() throws, which ends the calling test.
const DialogTemplate& lookupTemplate()
{
    const ResourceScript& script = AfxResourceScript();
    EXPECT_EQ(script.dialogs.count(100), 1u);
    return script.dialogs.at(100);
}

}  // namespace

TEST(ResourceScript, TheEmbeddedLookupDialog)
{
    const DialogTemplate& d = lookupTemplate();
    EXPECT_EQ(d.caption, "Msg_Scout");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, "MS Sans Serif");
    EXPECT_EQ(d.className, "MSGSCOUTCLASS");
    EXPECT_EQ((std::array{d.x, d.y, d.cx, d.cy}), (std::array{11, 22, 174, 133}));
    // Compared as a whole, so an extra bit fails as surely as a missing one. WS_CAPTION already
    // contains WS_DLGFRAME, so naming both adds nothing.
    EXPECT_EQ(d.style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME | DS_SETFONT);
    EXPECT_FALSE(d.style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(d.style & WS_THICKFRAME);
}

TEST(ResourceScript, TheLookupDialogsControlsInTemplateOrder)
{
    struct Expected {
        ControlClass cls;
        int id;
        const char* text;
        int x, y, cx, cy;
        DWORD style;
    };
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Matched by position, so the order of the rows counts. The styles are the final ones, with
    // those implied by the statement included.
    const Expected expected[] = {
        {ControlClass::Static, 101, "Message &ID:", 3, 20, 48, 8, child | SS_LEFT | WS_GROUP},
        {ControlClass::Edit, 102, "", 54, 18, 57, 12, child | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | WS_TABSTOP},
        {ControlClass::Button, 103, "&Decimal", 2, 33, 60, 10, child | BS_AUTOCHECKBOX | BS_LEFTTEXT | WS_TABSTOP},
        {ControlClass::Button, 1, "&Lookup", 127, 18, 40, 14, child | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {ControlClass::Button, 2, "&Cancel", 127, 41, 40, 14, child | BS_PUSHBUTTON | WS_TABSTOP},
        {ControlClass::Static, 110, "Message &Text:", 3, 47, 92, 8, child | SS_LEFT | WS_GROUP},
        {ControlClass::ListBox, 104, "", 2, 60, 169, 69,
         child | LBS_SORT | LBS_USETABSTOPS | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    };
    const DialogTemplate& d = lookupTemplate();
    // Fatal, because the loop runs over the parsed controls and would read past the end of
    // expected if there were more of them.
    ASSERT_EQ(d.controls.size(), std::size(expected));
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const DialogControl& c = d.controls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("control " + std::to_string(e.id));
        EXPECT_EQ(c.controlClass, e.cls);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.text, e.text);
        EXPECT_EQ((std::array{c.x, c.y, c.cx, c.cy}), (std::array{e.x, e.y, e.cx, e.cy}));
        EXPECT_EQ(c.style, e.style) << std::hex << c.style << " != " << e.style;
    }
}

TEST(ResourceScript, TheIconIsNamedAndEmbedded)
{
    const ResourceScript& script = AfxResourceScript();
    ASSERT_EQ(script.icons.count("MSGSCOUT_ICON"), 1u);
    const auto ico = AfxFindResourceFile(script.icons.at("MSGSCOUT_ICON"));
    ASSERT_TRUE(ico.has_value());
    // An icon directory holding one 32 x 32 image of 16 colours.
    ASSERT_GE(ico->size(), 22u);
    // The length is given because the bytes begin with a zero, where a view made from the bare
    // literal would end.
    EXPECT_EQ(ico->substr(0, 6), std::string_view("\0\0\1\0\1\0", 6));
    // Plain char may be signed, so bytes are made unsigned before they are compared as numbers.
    EXPECT_EQ(static_cast<unsigned char>((*ico)[6]), 32);
    EXPECT_EQ(static_cast<unsigned char>((*ico)[7]), 32);
    EXPECT_EQ(static_cast<unsigned char>((*ico)[8]), 16);
}

TEST(ResourceScript, StatementForms)
{
    const ResourceScript script = parseResourceScript(R"(
        #include "anything.h"
        // a comment
        APP ICON DISCARDABLE "app.ico"
        7 DIALOG DISCARDABLE 0, 0, 10, 20 /* inline */
        CAPTION "Say ""hi""\n"
        BEGIN
            CTEXT "c", 5, 1, 2, 3, 4
            EDITTEXT 6, 1, 2, 3, 4, ES_READONLY | NOT WS_TABSTOP
            AUTOCHECKBOX "x", 8, 0, 0, 1, 1
            CONTROL "", IDCANCEL, "Button", 0x0001L, 0, 0, 1, 1
        END
    )");
    EXPECT_EQ(script.icons.at("APP"), "app.ico");
    const DialogTemplate& d = script.dialogs.at(7);
    // In the raw string the backslash and the n reach the parser as two characters; it must turn
    // them into a newline, and the doubled quotes into single ones.
    EXPECT_EQ(d.caption, "Say \"hi\"\n");
    EXPECT_EQ(d.style & WS_CAPTION, WS_CAPTION);  // a caption implies one
    // Without a FONT statement the size stays 0.
    EXPECT_EQ(d.pointSize, 0);
    ASSERT_EQ(d.controls.size(), 4u);
    EXPECT_EQ(d.controls[0].style, WS_CHILD | WS_VISIBLE | SS_CENTER | WS_GROUP);
    // NOT takes away the WS_TABSTOP that EDITTEXT brings by itself, while its border stays.
    EXPECT_EQ(d.controls[1].style, WS_CHILD | WS_VISIBLE | ES_LEFT | WS_BORDER | ES_READONLY);
    EXPECT_EQ(d.controls[2].style, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP);
    EXPECT_EQ(d.controls[3].id, IDCANCEL);
    // CONTROL adds only WS_CHILD and WS_VISIBLE to the style written out, here 0x0001L, so there
    // is no WS_TABSTOP as AUTOCHECKBOX has.
    EXPECT_EQ(d.controls[3].style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON);
}

TEST(ResourceScript, ErrorsNameTheLine)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"1 DIALOG 0, 0, 1, 1\nSTYLE WS_NOSUCH\nBEGIN\nEND", "line 2: expected a known style name"},
        {"1 DIALOG 0, 0, 1\nBEGIN\nEND", "line 2: expected ','"},
        {"1 DIALOG 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND", "line 2: unterminated string"},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1, 1\n", "line 4: expected END"},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  CONTROL \"\", 1, \"Combo\", 0, 0, 0, 1, 1\nEND", "line 3: expected a control class"},
        {"1 DIALOG 0,0,1,1 BEGIN END\n1 DIALOG 0,0,1,1 BEGIN END", "line 2: expected one dialog per id"},
        {"1 MENU", "line 1: expected DIALOG or ICON"},
        {"1 DIALOG 0, 0, 99999, 1\nBEGIN\nEND", "line 1: expected a number that fits 16 bits"},
    };
    for (const Case& c : cases) {
        try {
            parseResourceScript(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ResourceScriptError& e) {
            // rfind from position 0 finds the text only at the very start, so this checks a prefix
            // and the message may go on after it.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}
