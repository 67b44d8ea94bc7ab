// The platform's entry point run whole, in a process with no window system of
// its own yet: the work asked for once the window system is up runs once, on
// the main thread, with the display connected, before the application's
// InitInstance; and a later entry runs only what it was given itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <thread>

#include "platform/win_app.h"

namespace {

struct Seen {
    int calls = 0;
    bool withApplication = false;
    bool withPlatform = false;
    bool onMainThread = false;
    bool beforeInitInstance = false;
};
Seen seen;
bool bInitInstanceRan = false;
std::thread::id mainThread;

void noteWindowSystemUp()
{
    ++seen.calls;
    seen.withApplication = QCoreApplication::instance() != nullptr;
    seen.withPlatform = !QGuiApplication::platformName().isEmpty();
    seen.onMainThread = std::this_thread::get_id() == mainThread;
    seen.beforeInitInstance = !bInitInstanceRan;
}

// No window: its InitInstance ends the loop before it starts.
class QuitAtOnceApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        bInitInstanceRan = true;
        PostQuitMessage(7);
        return TRUE;
    }
};

int runEntry(void (*onWindowSystemUp)())
{
    static char name[] = "win_main_test";
    char* argv[] = {name, nullptr};
    bInitInstanceRan = false;
    return AfxWinMain(1, argv, onWindowSystemUp);
}

}  // namespace

TEST(WinMainTest, WorkAskedForRunsOnceWhenTheWindowSystemIsUpBeforeInitInstance)
{
    QuitAtOnceApp app;
    mainThread = std::this_thread::get_id();
    seen = {};
    EXPECT_EQ(runEntry(noteWindowSystemUp), 7);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.withApplication);
    EXPECT_TRUE(seen.withPlatform);
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_TRUE(seen.beforeInitInstance);

    // A second start of the window system in the same process: the work of
    // the first entry is not run again, and an entry without work runs none.
    seen = {};
    EXPECT_EQ(runEntry(nullptr), 7);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(runEntry(noteWindowSystemUp), 7);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.beforeInitInstance);
}
