// CTheApp, the application: its one window is the lookup window.
#pragma once

#include "platform/win_app.h"

class CTheApp : public CWinApp {
public:
    CTheApp() : CWinApp(nullptr) {}
    ~CTheApp() override = default;

    BOOL InitInstance() override;
};
