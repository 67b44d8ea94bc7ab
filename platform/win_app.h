// The application object, the entry point and the message loop.
#pragma once

#include <string>

#include "platform/win_types.h"

class CWnd;

struct MSG {
    UINT message = 0;
    WPARAM wParam = 0;
};

class CWinApp {
public:
    // Becomes the current application; only one exists at a time. Creates no
    // window-system object, so the command line runs where no display exists.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // The message loop: runs until the quit message and returns its parameter.
    // Without a main window nothing could end it, so it returns -1 at once.
    virtual int Run();
    virtual BOOL OnIdle(long lCount);
    virtual int ExitInstance();

    LPCSTR m_pszAppName = nullptr;  // the program file's full path when none is given
    HINSTANCE m_hInstance = nullptr;
    HINSTANCE m_hPrevInstance = nullptr;  // always null: every copy runs on its own
    LPCSTR m_lpCmdLine = "";
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;  // cleared while that window is destroyed
    MSG m_msgCur;  // after the loop: the quit message, its parameter the exit code

private:
    std::string m_appName;
    bool m_bQuitPosted = false;
    friend void PostQuitMessage(int nExitCode);
    friend int AfxRunApplication(CWinApp& app);
};

// The current application, or null.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// Ends the message loop with the exit code, now or, before the loop runs, as
// soon as it starts.
void PostQuitMessage(int nExitCode);

// The program's entry into the window system. Returns -1 with one line on
// standard error when no display can be used; otherwise InitApplication,
// InitInstance and Run of the current application, and Run's result.
int AfxWinMain(int argc, char** argv);
// The same, with onWindowSystemUp called once on this thread while the window
// system starts: as soon as it has its display, before the rest of Qt's start
// and the first window. For work to begin beside that rest.
int AfxWinMain(int argc, char** argv, void (*onWindowSystemUp)());

// InitApplication, InitInstance, Run on a window system already started (the
// entry point's second half; tests that own their QApplication call it).
int AfxRunApplication(CWinApp& app);
