// The dialog keys as a person presses them, through the window's focus.
#include <QAbstractButton>
#include <QCheckBox>
#include <QListView>

#include "window_fixture.h"

namespace {

class KeysTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        write("windows.h", "#define WM_SIZE 0x0005\n#define WM_PAINT 0x000F\n");
        answers = {IDNO};
        open();
        showAndActivate();
        boxes.clear();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(dialog()->windowHandle(), key, modifiers);
    }
    void type(const std::string& text)
    {
        for (char c : text)
            QTest::keyClick(dialog()->windowHandle(), c);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); }
};

}  // namespace

TEST_F(KeysTest, TabAndShiftTabGoRoundTheTabStopsInTemplateOrder)
{
    const std::vector<QWidget*> order = {control(102), control(103), control(1), control(2), control(104)};
    ASSERT_EQ(focus(), order[0]);
    for (std::size_t i = 1; i <= order.size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), order[i % order.size()]) << "after " << i << " Tab";
    }
    for (std::size_t i = 1; i <= order.size(); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), order[(order.size() * 2 - i) % order.size()]) << "after " << i << " Shift+Tab";
    }
}

TEST_F(KeysTest, LabelMnemonicsMoveToTheControlAfterThem)
{
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(focus(), control(104));
    press(Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(focus(), control(102));
}

TEST_F(KeysTest, AltDTogglesTheDecimalBox)
{
    press(Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return window->DecimalCheck()->GetCheck() != 0; }));
    press(Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return window->DecimalCheck()->GetCheck() == 0; }));
}

TEST_F(KeysTest, EachMnemonicLeavesTheFocusWhereTheReadmeSays)
{
    // Alt+I and Alt+T move to the control after their label; Alt+D and Alt+L
    // act where the focus is, so typing goes on in the field.
    struct Case {
        const char* what;
        int from;  // the control that has the focus before the key
        Qt::Key key;
        int to;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Alt+I", 104, Qt::Key_I, 102, [] { return true; }},
        {"Alt+T", 102, Qt::Key_T, 104, [] { return true; }},
        {"Alt+D ticks", 102, Qt::Key_D, 102, [&] { return window->DecimalCheck()->GetCheck() != 0; }},
        {"Alt+D unticks", 102, Qt::Key_D, 102, [&] { return window->DecimalCheck()->GetCheck() == 0; }},
        {"Alt+D from the list", 104, Qt::Key_D, 104, [&] { return window->DecimalCheck()->GetCheck() != 0; }},
        {"Alt+L", 102, Qt::Key_L, 102, [&] { return selectedRow() == "WM_SIZE\t0x0005"; }},
    };
    type("5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control(c.from)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focus(), control(c.from));
        press(c.key, Qt::AltModifier);
        EXPECT_TRUE(waitFor(c.done));
        QTest::qWait(150);  // past the moment the mnemonic's press is shown
        EXPECT_EQ(focus(), control(c.to));
    }
    // Digits typed after Alt+D go into the field and are read in decimal.
    window->DecimalCheck()->SetCheck(0);
    control(102)->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backspace);
    press(Qt::Key_D, Qt::AltModifier);
    type("15");
    EXPECT_TRUE(waitFor([&] { return window->DecimalCheck()->GetCheck() != 0; }));
    EXPECT_EQ(window->MessageIDEdit()->GetWindowText(), "15");
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_PAINT\t0x000f");
}

// Keys sent as one burst, with no wait between them (a key macro, a quick
// typist): each key after a mnemonic sees what the mnemonic did.
TEST_F(KeysTest, MnemonicsActBeforeTheNextKey)
{
    auto* lookup = static_cast<QAbstractButton*>(control(1));
    auto* decimal = static_cast<QAbstractButton*>(control(103));

    press(Qt::Key_D, Qt::AltModifier);
    type("15");
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_PAINT\t0x000f");  // 15 read in decimal, not as 0x15, which is not found
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(decimal->isDown());                  // the press is still shown
    EXPECT_EQ(focus(), control(102));

    press(Qt::Key_D, Qt::AltModifier);
    type("5");
    press(Qt::Key_L, Qt::AltModifier);
    type("f");
    EXPECT_EQ(window->DecimalCheck()->GetCheck(), 0);
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");  // 5 looked up, not 5f
    EXPECT_EQ(window->MessageIDEdit()->GetWindowText(), "f");  // the looked-up entry was selected, so f replaced it
    EXPECT_TRUE(lookup->isDown());
    EXPECT_EQ(focus(), control(102));

    // The press shows for a moment, then the buttons come up, each acted on once.
    EXPECT_TRUE(waitFor([&] { return !lookup->isDown() && !decimal->isDown(); }));
    EXPECT_EQ(window->DecimalCheck()->GetCheck(), 0);
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(KeysTest, EnterInTheFieldAndAltLLookUp)
{
    type("5");
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
    EXPECT_EQ(focus(), control(102));  // the lookup leaves the focus where it was
    press(Qt::Key_Backspace);
    type("f");
    press(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return selectedRow() == "WM_PAINT\t0x000f"; }));
}

TEST_F(KeysTest, EnterOnTheCheckBoxOrTheListPressesLookup)
{
    type("f");
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), control(103));
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_PAINT\t0x000f");
    window->MessageTextList()->SetCurSel(0);
    press(Qt::Key_T, Qt::AltModifier);
    ASSERT_EQ(focus(), control(104));
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_PAINT\t0x000f");
    EXPECT_TRUE(isOpen());
}

TEST_F(KeysTest, EnterOnCancelCloses)
{
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), control(2));
    press(Qt::Key_Return);
    EXPECT_FALSE(isOpen());
}

TEST_F(KeysTest, EnterOnLookupLooksUp)
{
    type("5");
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), control(1));
    press(Qt::Key_Return);
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
}

TEST_F(KeysTest, EscCloses)
{
    press(Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(KeysTest, AltCCloses)
{
    press(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return !isOpen(); }));
}

TEST_F(KeysTest, CloseRequestCloses)
{
    dialog()->close();  // what Close on the system menu and Alt+F4 ask of the window
    EXPECT_FALSE(isOpen());
}

TEST_F(KeysTest, ArrowsAndClicksInTheListOnlyMoveTheSelection)
{
    press(Qt::Key_T, Qt::AltModifier);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_NE(window->MessageTextList()->GetCurSel(), LB_ERR);
    auto* list = static_cast<QListView*>(control(104));
    const QRect row = list->visualRect(list->model()->index(1, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(selectedRow(), "WM_PAINT\t0x000f");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(isOpen());
}
