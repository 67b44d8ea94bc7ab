// Dialogs from templates: geometry in dialog units, the start-up order, the
// message map, the control services.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/window_class.h"
#include "platform_fixture.h"

namespace {

// Dialog 5 serves nearly all the tests; its buttons 1 and 2 are IDOK and IDCANCEL. Dialog 6 names
// a class that is not registered, so creating it has to fail.
const char* const testScript = R"(
TEST_ICON ICON msgscout.ico
5 DIALOG 10, 20, 100, 80
STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Test"
FONT 8, "MS Sans Serif"
CLASS "TESTCLASS"
BEGIN
    LTEXT "&Name:", 11, 4, 8, 30, 8
    EDITTEXT 12, 40, 6, 50, 12
    AUTOCHECKBOX "&Flag", 13, 4, 24, 40, 10
    DEFPUSHBUTTON "&Go", 1, 4, 40, 40, 14
    PUSHBUTTON "&Stop", 2, 50, 40, 40, 14
END
6 DIALOG 0, 0, 10, 10
CLASS "NOSUCHCLASS"
BEGIN
END
)";

// Records what reaches its handlers, in order.
class RecordingDialog : public CDialog {
public:
    std::vector<std::string> calls;
    // This flag and the next start as the opposite of what the test expects, so an OnInitDialog
    // that never ran cannot pass unnoticed.
    bool controlsDuringInit = false;
    bool visibleDuringInit = true;
    BOOL initResult = TRUE;

    void OnGo() { calls.push_back("go"); }
    void OnStop() { calls.push_back("stop"); }
    void OnFlag() { calls.push_back("flag"); }

protected:
    BOOL OnInitDialog() override
    {
        calls.push_back("init");
        // One control from the start of the template and one from near its end, both looked up
        // while Create is still running.
        controlsDuringInit = GetDlgItem(12) != nullptr && GetDlgItem(1) != nullptr;
        visibleDuringInit = IsWindowVisible() != FALSE;
        return initResult;
    }
    DECLARE_MESSAGE_MAP()
};

// The ids alone decide between OnGo and OnStop for a click; the check box entry names its
// notification code as well.
BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
    ON_COMMAND(IDOK, OnGo)
    ON_COMMAND(IDCANCEL, OnStop)
    ON_CONTROL(BN_CLICKED, 13, OnFlag)
END_MESSAGE_MAP()

class DialogTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        AfxSetResourceScript(testScript);
        // RegisterClass refuses a name it already has, and SetUp runs before every test, so the
        // static initialiser registers the class once per process. It must come after
        // AfxSetResourceScript, because LoadIcon looks up TEST_ICON in that script.
        static const bool registered = [] {
            WNDCLASS cls;
            cls.lpfnWndProc = DefDlgProc;
            cls.hIcon = LoadIcon(nullptr, "TEST_ICON");
            cls.lpszClassName = "TESTCLASS";
            return RegisterClass(&cls) != FALSE;
        }();
        ASSERT_TRUE(registered);
    }
    template <class T>
    T* control(int id)
    {
        // Gives null when the widget is not a T.
        return qobject_cast<T*>(widget(dialog.GetDlgItem(id)));
    }
    // Key events go by the focus, which needs a window that is exposed and active, so both are
    // waited for. A failed ASSERT here leaves only this helper, not the test that called it.
    void showAndActivate()
    {
        QWidget* w = widget(&dialog);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    RecordingDialog dialog;
};

}  // namespace

TEST_F(DialogTest, InitRunsInsideCreateWithTheControlsBeforeTheWindowShows)
{
    ASSERT_TRUE(dialog.Create(5));
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
    EXPECT_TRUE(dialog.controlsDuringInit);
    EXPECT_FALSE(dialog.visibleDuringInit);
    EXPECT_FALSE(dialog.IsWindowVisible());  // no WS_VISIBLE in this template
    // TRUE from OnInitDialog: the first tab stop (not the label) has the focus.
    EXPECT_EQ(widget(&dialog)->focusWidget(), control<QLineEdit>(12));
}

TEST_F(DialogTest, GeometryIsDialogUnitsOfTheFont)
{
    ASSERT_TRUE(dialog.Create(5));
    QWidget* w = widget(&dialog);
    const QSize base = AfxDialogBaseUnits(w->font());
    // Four horizontal units make one base width and eight vertical units one base height, rounded
    // to the nearest pixel. With a base height of 13, 6 units give (6 * 13 + 4) / 8 = 82 / 8 = 10,
    // where the exact figure is 9.75.
    auto px = [](int units, int cell, int per) { return (units * cell + per / 2) / per; };
    EXPECT_EQ(w->size(), QSize(px(100, base.width(), 4), px(80, base.height(), 8)));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // no sizing frame
    EXPECT_EQ(control<QLineEdit>(12)->geometry(),
              QRect(px(40, base.width(), 4), px(6, base.height(), 8), px(50, base.width(), 4), px(12, base.height(), 8)));
    EXPECT_EQ(w->font().pointSize(), 8);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Test"));
}

TEST_F(DialogTest, TheClassGivesTheIcon)
{
    ASSERT_TRUE(dialog.Create(5));
    const QIcon icon = widget(&dialog)->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
    // The class's icon offers its one real size and no scaled ones.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(LoadIcon(nullptr, "NO_SUCH_ICON"), nullptr);
}

TEST_F(DialogTest, CreateFailsCleanly)
{
    EXPECT_FALSE(dialog.Create(99));  // no such template
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_FALSE(dialog.Create(6));  // class not registered
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // Replaces the script with one that breaks off inside the template's coordinates. The next
    // SetUp sets the full script again.
    AfxSetResourceScript("5 DIALOG 0, 0");
    EXPECT_FALSE(dialog.Create(5));  // script unreadable
    // None of the three failures got as far as OnInitDialog.
    EXPECT_TRUE(dialog.calls.empty());
}

TEST_F(DialogTest, RegisteringAClassTwiceFails)
{
    WNDCLASS cls;
    cls.lpszClassName = "TESTCLASS";
    EXPECT_FALSE(RegisterClass(&cls));
    cls.lpszClassName = "";
    EXPECT_FALSE(RegisterClass(&cls));
    WNDCLASS info;
    // The refused second registration, which set no window procedure, must not have overwritten
    // the first.
    ASSERT_TRUE(GetClassInfo(nullptr, "TESTCLASS", &info));
    EXPECT_EQ(info.lpfnWndProc, &DefDlgProc);
    EXPECT_STREQ(info.lpszClassName, "TESTCLASS");
}

TEST_F(DialogTest, MessageMapRoutesCommandsByIdAndCode)
{
    ASSERT_TRUE(dialog.Create(5));
    // The low word carries the control's id and the high word the notification code.
    // MAKEWPARAM(IDOK, 5) is 0x00050001: its id matches OnGo's entry, but its code does not.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 5));  // another notification: no handler
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(13, BN_CLICKED));
    dialog.SendMessage(WM_CLOSE);  // no entry: the dialog default turns it into IDCANCEL
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "go", "flag", "stop"}));
}

TEST_F(DialogTest, ButtonsSendTheirCommand)
{
    ASSERT_TRUE(dialog.Create(5));
    control<QPushButton>(1)->click();
    control<QPushButton>(2)->click();
    control<QCheckBox>(13)->click();
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "go", "stop", "flag"}));
    // The check box flips its own state on a click; OnFlag only records the call.
    EXPECT_TRUE(static_cast<CButton*>(dialog.GetDlgItem(13))->GetCheck());
    EXPECT_TRUE(control<QPushButton>(1)->isDefault());
}

TEST_F(DialogTest, KeysOfTheDialogManager)
{
    ASSERT_TRUE(dialog.Create(5));
    showAndActivate();
    QWindow* window = widget(&dialog)->windowHandle();
    // The focus starts in the edit field, because OnInitDialog returned TRUE.
    QTest::keyClick(window, Qt::Key_Return);  // from the edit field: the default button
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "go", "stop"}));
    QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);  // a label's mnemonic: the control after it
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(12));
    // From field 12 the tab order is 13, 1, 2, so three steps end on the Stop button. The label is
    // no tab stop.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QPushButton>(2));
    QTest::keyClick(window, Qt::Key_Return);  // the focused push button
    EXPECT_EQ(dialog.calls.back(), "stop");
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    // A button's mnemonic presses it with a short animation, so the command arrives a little later
    // and has to be waited for. The last call was "stop", so "go" at the end can only be new.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.calls.back() == "go"; }, 2000));
}

TEST_F(DialogTest, LabelsNameTheirControlsForAScreenReader)
{
    ASSERT_TRUE(dialog.Create(5));
    EXPECT_EQ(control<QLabel>(11)->buddy(), control<QLineEdit>(12));
    // The field has no text of its own to be named by, so it takes the label's, without the
    // ampersand.
    EXPECT_EQ(control<QLineEdit>(12)->accessibleName(), QStringLiteral("Name:"));
    EXPECT_EQ(control<QPushButton>(1)->accessibleName(), QStringLiteral("Go"));
}

TEST_F(DialogTest, ItemTextIntoABufferOfGivenSize)
{
    ASSERT_TRUE(dialog.Create(5));
    dialog.SetDlgItemText(12, "0123456789abcdefghijXYZ");
    char text[20];
    // The size includes the closing NUL: of the 23 characters, 19 fit into 20 bytes, and the
    // return value counts those 19. With size 1 only the NUL is written.
    EXPECT_EQ(dialog.GetDlgItemText(12, text, 20), 19);
    EXPECT_STREQ(text, "0123456789abcdefghi");
    EXPECT_EQ(dialog.GetDlgItemText(12, text, 1), 0);
    EXPECT_STREQ(text, "");
    dialog.SetDlgItemText(12, "");
    EXPECT_EQ(dialog.GetDlgItemText(12, text, 20), 0);
    EXPECT_EQ(dialog.GetDlgItemText(999, text, 20), 0);  // no such control
}

TEST_F(DialogTest, ItemIntReadsDecimalsAsTheNumberEntryDoes)
{
    ASSERT_TRUE(dialog.Create(5));
    struct Case {
        const char* text;
        BOOL bSigned;
        BOOL ok;
        UINT value;
    };
    // The accepted range is 16 bits wide although the result is a UINT: 0 to 65535 unsigned,
    // -32768 to 32767 signed. A negative number comes back converted to UINT.
    const Case cases[] = {
        {"10", FALSE, TRUE, 10},         {" 65535 ", FALSE, TRUE, 65535}, {"65536", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},           {"0x10", FALSE, FALSE, 0},       {"-1", FALSE, FALSE, 0},
        {"-5", TRUE, TRUE, UINT(-5)},    {"32767", TRUE, TRUE, 32767},    {"32768", TRUE, FALSE, 0},
        {"-32768", TRUE, TRUE, UINT(-32768)},
    };
    for (const Case& c : cases) {
        dialog.SetDlgItemText(12, c.text);
        // Neither TRUE nor FALSE, so a call that leaves ok unwritten fails the comparison
        // whichever result is expected.
        BOOL ok = 2;
        const UINT value = dialog.GetDlgItemInt(12, &ok, c.bSigned);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(DialogTest, DestroyedWindowLeavesNoHandles)
{
    ASSERT_TRUE(dialog.Create(5));
    CWnd* edit = dialog.GetDlgItem(12);
    // Kept so that the lookup can be tried with the old handle after the dialog has cleared its
    // own.
    const HWND hWnd = dialog.m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &dialog);
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(12), nullptr);
    (void)edit;
    // There is no window left to destroy, so the second call reports failure.
    EXPECT_FALSE(dialog.DestroyWindow());
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));  // the object itself still answers
    EXPECT_EQ(dialog.calls.back(), "go");
}
