#include "window/the_app.h"

#include "window/dlg_lookup.h"

BOOL CTheApp::InitInstance()
{
    // The whole start-up, boxes included, runs inside this construction, while
    // m_pMainWnd is still null.
    m_pMainWnd = new CDlgLookUp;
    m_pMainWnd->ShowWindow(m_nCmdShow);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}
