// The application object, the loop and the quit message.
#include <QTest>
#include <QTimer>

#include "platform/win_app.h"
#include "platform_fixture.h"

namespace {

// The button's id 2 is IDCANCEL, the command that ClosingDialog maps to OnQuit.
const char* const appScript = R"(
1 DIALOG 0, 0, 100, 50
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
BEGIN
    PUSHBUTTON "&Quit", 2, 4, 4, 40, 14
END
)";

class ClosingDialog : public CDialog {
public:
    // The dialog deletes itself, so it must come from new, as in InitInstance, and nothing may use
    // it after this command.
    void OnQuit() { delete this; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClosingDialog, CDialog)
    ON_COMMAND(IDCANCEL, OnQuit)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    using CWinApp::CWinApp;
    bool createWindow = true;
    int idleCalls = 0;
    BOOL InitInstance() override
    {
        if (createWindow) {
            auto* dialog = new ClosingDialog;
            dialog->Create(1);
            m_pMainWnd = dialog;
            m_pMainWnd->ShowWindow(m_nCmdShow);
        }
        return TRUE;
    }
    BOOL OnIdle(long lCount) override
    {
        ++idleCalls;
        // With the count starting at 0, the calls get 0, 1 and 2, and the third returns FALSE,
        // which ends the spell.
        return lCount < 2;  // three calls per idle spell
    }
};

class AppTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        AfxSetResourceScript(appScript);
    }
};

}  // namespace

TEST_F(AppTest, TheAppIsCurrentWhileItLivesAndOnlyOneCanExist)
{
    {
        TestApp app("Test");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(app.m_pszAppName, "Test");
        // The refused second object must leave the first one current.
        EXPECT_THROW(TestApp second, std::logic_error);
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    // Without a name given, the application takes one from the program file.
    TestApp unnamed;
    EXPECT_NE(std::string(unnamed.m_pszAppName).find("platform_tests"), std::string::npos);  // the program file
}

TEST_F(AppTest, DestroyingTheMainWindowEndsTheLoopWithZero)
{
    TestApp app;
    // AfxRunApplication blocks until the loop ends, so the closing command has to come from a
    // timer that fires inside the loop. Capturing app by reference is fine because the loop
    // returns before app goes out of scope.
    QTimer::singleShot(50, qApp, [&app] {
        ASSERT_NE(app.m_pMainWnd, nullptr);
        // The handler has deleted the dialog by the time SendMessage returns.
        static_cast<CWnd*>(app.m_pMainWnd)->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    });
    EXPECT_EQ(AfxRunApplication(app), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.m_msgCur.message, WM_QUIT);
    EXPECT_GT(app.idleCalls, 0);
    // A multiple of three means that no idle spell was cut short.
    EXPECT_EQ(app.idleCalls % 3, 0);
}

TEST_F(AppTest, AQuitPostedBeforeTheLoopEndsItAtOnce)
{
    TestApp app;
    app.createWindow = false;
    PostQuitMessage(3);
    // AfxRunApplication resets the flag, so post from InitInstance's place: Run alone.
    EXPECT_EQ(app.Run(), 3);
}

TEST_F(AppTest, WithoutAMainWindowRunReturnsMinusOneAtOnce)
{
    TestApp app;
    app.createWindow = false;
    EXPECT_EQ(AfxRunApplication(app), -1);
}

TEST_F(AppTest, StartedMinimisedShowsAsAnIcon)
{
    TestApp app;
    // InitInstance hands this value to ShowWindow, so it must be set before the application runs.
    app.m_nCmdShow = SW_SHOWMINIMIZED;
    QTimer::singleShot(50, qApp, [&app] {
        EXPECT_TRUE(app.m_pMainWnd->IsIconic());
        app.m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    });
    EXPECT_EQ(AfxRunApplication(app), 0);
}
