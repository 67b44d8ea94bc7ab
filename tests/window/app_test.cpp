// The application shell in process: start-up inside InitInstance, every way of
// closing ending the loop with 0, a window that cannot be made.
#include <QAbstractButton>
#include <QTimer>

#include "platform/win_app.h"
#include "window/the_app.h"
#include "window_fixture.h"

namespace {

class AppTest : public WindowTest {
protected:
    // Unlike the other window tests, nothing is opened here: the application makes its own window
    // when AfxRunApplication starts it.
    void SetUp() override
    {
        WindowTest::SetUp();
        write("windows.h", "#define WM_SIZE 0x0005\n");
    }
    void TearDown() override
    {
        AfxSetResourceScript("");
        WindowTest::TearDown();
    }
    // Runs the application; once its window is up, act closes it.
    int run(CTheApp& app, std::function<void(QWidget* window)> act)
    {
        // The timer is set before the call that blocks in the event loop, so the loop itself runs
        // the lambda. Waiting until the window is active matters because some of the ways to close
        // are key presses.
        QTimer::singleShot(0, qApp, [&app, act] {
            ASSERT_NE(app.m_pMainWnd, nullptr);
            QWidget* w = widgetOf(app.m_pMainWnd->m_hWnd);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            act(w);
        });
        return AfxRunApplication(app);
    }
};

}  // namespace

TEST_F(AppTest, EveryWayOfClosingEndsTheProgramWithZero)
{
    const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
        {"Cancel clicked",
         [](QWidget* w) {
             for (auto* b : w->findChildren<QAbstractButton*>())
                 if (b->property("afxControlId").toInt() == IDCANCEL)
                     b->click();
         }},
        {"Esc", [](QWidget* w) { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); }},
        {"Alt+C", [](QWidget* w) { QTest::keyClick(w->windowHandle(), Qt::Key_C, Qt::AltModifier); }},
        {"close request", [](QWidget* w) { w->close(); }},
    };
    for (const auto& [name, act] : ways) {
        // Each pass has a new application object and its own answer to the start-up question, so
        // no way of closing leans on the one before.
        CTheApp app;
        answers = {IDNO};
        EXPECT_EQ(run(app, act), 0) << name;
        EXPECT_EQ(app.m_pMainWnd, nullptr) << name;
        // Objects given to deleteLater wait for an event loop, and this one has ended. Flushing
        // them here removes the old window before the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AppTest, TheQuestionComesBeforeAnyWindowShowsAndBeforeThereIsAMainWindow)
{
    CTheApp app;
    // Both flags start as true, so the test also fails if the question is never asked.
    bool mainWindowDuringQuestion = true;
    bool anyWindowVisible = true;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest&) {
        mainWindowDuringQuestion = app.m_pMainWnd != nullptr;
        anyWindowVisible = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            anyWindowVisible = anyWindowVisible || w->isVisible();
        return IDNO;
    });
    EXPECT_EQ(run(app, [](QWidget* w) { w->close(); }), 0);
    EXPECT_FALSE(mainWindowDuringQuestion);
    EXPECT_FALSE(anyWindowVisible);
}

TEST_F(AppTest, StartedMinimisedEndsUpAsAnIcon)
{
    CTheApp app;
    app.m_nCmdShow = SW_SHOWMINIMIZED;
    answers = {IDNO};
    bool iconic = false;
    // run() is not used because it waits for an exposed, active window, which a minimised one is
    // not. The state is read before closing, while m_pMainWnd is still set.
    QTimer::singleShot(0, qApp, [&] {
        iconic = app.m_pMainWnd->IsIconic() != FALSE;
        widgetOf(app.m_pMainWnd->m_hWnd)->close();
    });
    EXPECT_EQ(AfxRunApplication(app), 0);
    EXPECT_TRUE(iconic);
}

TEST_F(AppTest, AWindowThatCannotBeMadeEndsWithAnErrorNotAHang)
{
    AfxSetResourceScript("100 DIALOG 0, 0, 10, 10\nCLASS \"NOSUCHCLASS\"\nBEGIN\nEND\n");
    CTheApp app;
    EXPECT_EQ(AfxRunApplication(app), -1);
    EXPECT_TRUE(boxes.empty());
    // No normal close has cleared m_pMainWnd here, so the test frees whatever is left; deleting
    // null does nothing.
    delete app.m_pMainWnd;
}
