// A dialog of a test template, built through the platform as the program builds
// its own, with the boxes and beeps answered by the test.
#pragma once

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/qt_bridge.h"
#include "platform/wnd.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldBox = AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        oldBeep = AfxSetBeepHandler([this](UINT type) { beeps.push_back(type); });
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(oldBox);
        AfxSetBeepHandler(oldBeep);
        AfxSetResourceScript("");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QWidget* widget(const CWnd* wnd) { return wnd && wnd->m_hWnd ? widgetOf(wnd->m_hWnd) : nullptr; }

    std::vector<MessageBoxRequest> boxes;
    std::vector<UINT> beeps;
    int answer = IDOK;

private:
    MessageBoxHandler oldBox;
    BeepHandler oldBeep;
};
