#include "platform/win_app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/diagnostics.h"
#include "platform/qt_bridge.h"
#include "platform/wnd.h"

struct HINSTANCE__ {
    int unused;
};

namespace {

CWinApp* currentApp = nullptr;
HINSTANCE__ theInstance{0};
std::string programName = "msgscout";  // for the lines on standard error

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Said at the end of every line about a missing display: the command line is
// the way on where no window can open.
std::string commandLineNeedsNone() { return "; the command line (" + programName + " --help) needs no display"; }

// The displays the window system was told to use, as "DISPLAY=:97".
std::string displaysAskedFor()
{
    std::string asked;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (isSet(name))
            asked += std::string(asked.empty() ? "" : ", ") + name + "=" + std::getenv(name);
    }
    return asked;
}

// Qt's lines while its platform starts: held back, since a start that fails
// is told in one line of ours, not in Qt's advice to reinstall the application.
QStringList heldStartLines;

// Qt ends the process with abort() when its platform cannot start (a display
// that does not answer, say). Said as one line and exit code -1 instead.
void fatalStartHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        heldStartLines.append(message);
        return;
    }
    std::fprintf(stderr, "%s: cannot open a window: no display answers (%s)%s\n", programName.c_str(),
                 displaysAskedFor().c_str(), commandLineNeedsNone().c_str());
    std::fflush(stderr);
    std::_Exit(-1 & 0xFF);
}

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    if (currentApp != nullptr)
        throw std::logic_error("only one application object can exist");
    currentApp = this;
    m_hInstance = &theInstance;
    if (lpszAppName != nullptr) {
        m_appName = lpszAppName;
    } else {
        std::error_code error;
        m_appName = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    m_pszAppName = m_appName.c_str();
}

CWinApp::~CWinApp()
{
    if (currentApp == this)
        currentApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnIdle(long) { return FALSE; }

int CWinApp::ExitInstance() { return static_cast<int>(static_cast<std::intptr_t>(m_msgCur.wParam)); }

int CWinApp::Run()
{
    if (!m_bQuitPosted) {
        // Nothing but the main window's end posts the quit message: without one
        // the loop would wait for ever.
        if (m_pMainWnd == nullptr || m_pMainWnd->m_hWnd == nullptr) {
            std::fprintf(stderr, "%s: the main window could not be created\n", programName.c_str());
            return -1;
        }
        const QMetaObject::Connection idle = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [this] {
                for (long count = 0; OnIdle(count); ++count) {
                }
            });
        const int code = QApplication::exec();
        QObject::disconnect(idle);
        if (!m_bQuitPosted)  // ended from outside, by QCoreApplication::exit
            m_msgCur = {WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(code))};
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return currentApp; }

HINSTANCE AfxGetInstanceHandle() { return &theInstance; }

void PostQuitMessage(int nExitCode)
{
    TRACE("PostQuitMessage(%d)", nExitCode);
    if (CWinApp* app = currentApp) {
        app->m_bQuitPosted = true;
        app->m_msgCur = {WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(nExitCode))};
    }
    // Ends a running loop now; a loop yet to start sees the flag and never waits.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::exit(nExitCode);
}

int AfxRunApplication(CWinApp& app)
{
    app.m_bQuitPosted = false;
    app.m_msgCur = {};
    if (!app.InitApplication() || !app.InitInstance())
        return -1;
    return app.Run();
}

namespace {

// What AfxWinMain's caller asked to run once the window system is up: taken
// by the first call of the routine below, so a later QApplication (the
// routine stays registered with Qt for good) runs nothing.
void (*windowSystemUpPending)() = nullptr;

void runWindowSystemUp()
{
    if (void (*handler)() = std::exchange(windowSystemUpPending, nullptr))
        handler();
}

}  // namespace

int AfxWinMain(int argc, char** argv) { return AfxWinMain(argc, argv, nullptr); }

int AfxWinMain(int argc, char** argv, void (*onWindowSystemUp)())
{
    if (argc > 0 && argv[0] != nullptr)
        programName = std::filesystem::path(argv[0]).filename().string();
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fprintf(stderr, "%s: no application object\n", programName.c_str());
        return -1;
    }
    // Qt would abort without a display; say so and leave instead.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)%s\n",
                     programName.c_str(), commandLineNeedsNone().c_str());
        return -1;
    }
    int qtArgc = argc;
    // Qt calls its pre-routines inside QApplication's construction, once its
    // platform has connected to the display and before the fonts, the theme
    // and the input method are set up: a thread begun there misses the
    // loading of the platform's libraries, whose unmapping and protecting
    // would otherwise interrupt it on its processor, and the main thread with it.
    windowSystemUpPending = onWindowSystemUp;
    static const bool bRoutineAdded = (qAddPreRoutine(runWindowSystemUp), true);
    (void)bRoutineAdded;
    const QtMessageHandler previous = qInstallMessageHandler(fatalStartHandler);
    QApplication qtApp(qtArgc, argv);
    runWindowSystemUp();  // never left pending, whatever Qt's version does
    qInstallMessageHandler(previous);
    // The window system started: what Qt said meanwhile goes out as it would have.
    for (const QString& line : std::exchange(heldStartLines, {}))
        qWarning("%s", qPrintable(line));
    AfxConfigureApplication(qtApp);
    app->m_lpCmdLine = "";
    const int code = AfxRunApplication(*app);
    // Windows destroyed in the loop's last handlers go before the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
