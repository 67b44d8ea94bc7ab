// The lookup command: found, not found with a beep, invalid entries in both
// modes, and the rows a number must land on.
#include <QLineEdit>

#include "window_fixture.h"

namespace {

const char* const header =
    "#define WM_NULL 0x0000\n"
    "#define WM_SIZE 0x0005\n"
    "#define WM_ENABLE 0x000A\n"
    "#define WM_CLOSE 0x0010\n"
    "#define WM_SIZECLIPBOARD 0x030B\n"
    // One name under several numbers (real headers do this in conditional
    // blocks), and two names that differ only in case.
    "#define WM_MOUSELAST 0x0209\n"
    "#define WM_MOUSELAST 0x020A\n"
    "#define WM_MOUSELAST 0x020D\n"
    "#define WM_Private 0x0400\n"
    "#define WM_PRIVATE 0x0401\n";

class LookupTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        write("windows.h", header);
        answers = {IDNO};
        open();
        boxes.clear();
    }
    QLineEdit* field() const { return qobject_cast<QLineEdit*>(control(102)); }
    // Types the keys into the focused control, as a user does.
    void type(const QString& keys)
    {
        for (const QChar key : keys)
            QTest::keyClick(dialog()->windowHandle(), key.toLatin1());
    }
    // Enter presses Lookup a moment later, as a click of the default button.
    void pressEnterAndWaitForTheRun(const std::function<bool()>& ran)
    {
        QTest::keyClick(dialog()->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(ran, 2000));
    }
    // Types the text, sets the Decimal box, runs the command.
    void lookUp(const std::string& text, bool decimal = false)
    {
        window->MessageIDEdit()->SetWindowText(text);
        window->DecimalCheck()->SetCheck(decimal ? 1 : 0);
        window->OnOK();
    }
};

}  // namespace

TEST_F(LookupTest, ANumberSelectsItsOwnRow)
{
    struct Case {
        const char* text;
        bool decimal;
        const char* row;
    };
    const Case cases[] = {
        {"5", false, "WM_SIZE\t0x0005"},
        {"0x0005", false, "WM_SIZE\t0x0005"},
        {"5", true, "WM_SIZE\t0x0005"},
        {"0", false, "WM_NULL\t0x0000"},  // 0 is a number like any
        {"10", false, "WM_CLOSE\t0x0010"},
        {"10", true, "WM_ENABLE\t0x000a"},
        {"30B", false, "WM_SIZECLIPBOARD\t0x030b"},  // not WM_SIZE's
        {"20A", false, "WM_MOUSELAST\t0x020a"},      // not 0x0209's row
        {"20d", false, "WM_MOUSELAST\t0x020d"},
        {"1025", true, "WM_PRIVATE\t0x0401"},        // not WM_Private's row
        {"400", false, "WM_Private\t0x0400"},
    };
    for (const Case& c : cases) {
        lookUp(c.text, c.decimal);
        EXPECT_EQ(selectedRow(), c.row) << c.text << (c.decimal ? " decimal" : " hex");
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LookupTest, ANumberTheTableLacksSelectsTheNotFoundRowThenBeeps)
{
    lookUp("5");
    for (const char* text : {"FFFF", "-1", "1234"}) {
        const int before = beeps;
        lookUp(text);
        EXPECT_EQ(selectedRow(), "Message Not Found!") << text;
        EXPECT_EQ(beeps, before + 1) << text;  // every run beeps
        EXPECT_EQ(selectionAtBeep, 0) << "the selection comes first, then the sound";
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LookupTest, AnInvalidEntryShowsTheBoxAndChangesNothing)
{
    struct Case {
        const char* text;
        bool decimal;
    };
    const Case cases[] = {
        {"", false}, {"10000", false}, {"0x", false}, {"zz", false}, {"   ", false},
        {"", true},  {"abc", true},    {"65536", true}, {"-1", true}, {"0x10", true},
    };
    for (const Case& c : cases) {
        lookUp("5");  // a selection to keep
        boxes.clear();
        lookUp(c.text, c.decimal);
        ASSERT_EQ(boxes.size(), 1u) << '"' << c.text << '"';
        EXPECT_EQ(boxes[0].text, "Invalid Message Id.");
        EXPECT_EQ(boxes[0].caption, "Msg Scout");
        EXPECT_EQ(boxes[0].style, 0x30u);
        EXPECT_EQ(boxes[0].owner, window);
        EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005") << c.text;
        EXPECT_EQ(window->MessageIDEdit()->GetWindowText(), c.text);  // left for the user to mend
        EXPECT_EQ(window->DecimalCheck()->GetCheck() != 0, c.decimal);
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(LookupTest, OnlyThe19CharactersTheFieldBufferHoldsAreRead)
{
    lookUp("                  5");  // 18 blanks and the digit: 19 characters
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
    boxes.clear();
    lookUp("                   5");  // the digit is the 20th: cut off, an empty entry
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(LookupTest, ALookupLeavesFocusRowsAndWindowAsTheyWere)
{
    showAndActivate();
    const std::vector<std::string> before = rows();
    lookUp("5");
    lookUp("FFFF");
    lookUp("zz");
    EXPECT_EQ(QApplication::focusWidget(), control(102));
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(isOpen());
}

TEST_F(LookupTest, AfterEveryRunTheEntryIsSelectedAsTyped)
{
    struct Case {
        const char* text;
        bool decimal;
        const char* outcome;
    };
    const Case cases[] = {
        {"5", false, "found"},      {"0x030B", false, "found"},   {"15", true, "not found"},
        {"FFFF", false, "not found"}, {"zz", false, "invalid"}, {"10000", false, "invalid"},
        {"abc", true, "invalid"},   {" 5 ", false, "found"},
    };
    for (const Case& c : cases) {
        lookUp(c.text, c.decimal);
        EXPECT_EQ(field()->text().toStdString(), c.text) << c.outcome;  // the text itself is kept
        EXPECT_EQ(field()->selectedText().toStdString(), c.text) << c.text << ", " << c.outcome;
    }
}

TEST_F(LookupTest, TheNextNumberTypedReplacesTheLastEntryAndTheFocusStays)
{
    showAndActivate();
    ASSERT_EQ(QApplication::focusWidget(), control(102));
    type("zz");
    pressEnterAndWaitForTheRun([this] { return !boxes.empty(); });  // "Invalid Message Id."
    EXPECT_EQ(QApplication::focusWidget(), control(102));
    type("5");  // replaces "zz" rather than making "zz5"
    EXPECT_EQ(field()->text(), QStringLiteral("5"));
    pressEnterAndWaitForTheRun([this] { return selectedRow() == "WM_SIZE\t0x0005"; });
    type("10");
    EXPECT_EQ(field()->text(), QStringLiteral("10"));
    pressEnterAndWaitForTheRun([this] { return selectedRow() == "WM_CLOSE\t0x0010"; });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), control(102));
}
