// Each test in a fresh current directory with its own windows.h; the boxes are
// answered by the test from a script of answers, the beeps counted.
#pragma once

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/list_box_view.h"
#include "platform/qt_bridge.h"
#include "window/dlg_lookup.h"

// Borrows process-wide state for one test: the current directory, the message box handler and the
// beep handler. SetUp saves each old value and TearDown puts it back. A test queues answers, calls
// open() and then reads boxes, beeps and the list.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldDirectory = std::filesystem::current_path();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = std::filesystem::temp_directory_path() /
                    ("msgscout-window-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "." + info->name());
        // A run that never reached TearDown may have left a directory under a process id that has
        // since been given out again.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
        // Answers go out in the order queued. With IDYES alone queued, a first yes/no box gets
        // IDYES and a second gets IDNO; the mask drops the icon and default-button bits before the
        // comparison.
        oldBox = AfxSetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            if (!answers.empty()) {
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            }
            return (request.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        });
        oldBeep = AfxSetBeepHandler([this](UINT) {
            ++beeps;
            // During the first open() window is still null, since it is assigned after the
            // constructor returns, so a beep from the constructor records LB_ERR.
            selectionAtBeep = window ? window->MessageTextList()->GetCurSel() : LB_ERR;
        });
    }

    void TearDown() override
    {
        if (isOpen())
            delete window;
        window = nullptr;
        // No event loop runs here, so objects given to deleteLater are destroyed by hand, while
        // the test's handlers and directory are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AfxSetMessageBoxHandler(oldBox);
        AfxSetBeepHandler(oldBeep);
        std::filesystem::current_path(oldDirectory);
        std::filesystem::remove_all(directory);
    }

    static void write(const std::filesystem::path& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Constructs the window as the application does; its boxes come and go inside.
    CDlgLookUp* open()
    {
        // Only the boxes are cleared: answers queued before this call are there for the boxes the
        // constructor shows.
        boxes.clear();
        window = new CDlgLookUp;
        // Copied while the window lives, because isOpen must not read it from an object that may
        // have been deleted.
        hWnd = window->m_hWnd;
        return window;
    }
    // Whether the window object still lives (OnCancel deletes it).
    bool isOpen() const { return window != nullptr && hWnd != nullptr && CWnd::FromHandlePermanent(hWnd) == window; }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> all;
        CListBox* list = window->MessageTextList();
        for (int i = 0; i < list->GetCount(); ++i)
            all.push_back(list->GetText(i));
        return all;
    }
    std::string selectedRow() const
    {
        CListBox* list = window->MessageTextList();
        return list->GetCurSel() == LB_ERR ? std::string("(none)") : list->GetText(list->GetCurSel());
    }
    QWidget* control(int id) const { return widgetOf(window->GetDlgItem(id)->m_hWnd); }
    QWidget* dialog() const { return widgetOf(hWnd); }

    void showAndActivate()
    {
        dialog()->show();
        // A failed ASSERT leaves only this function; the test itself goes on unless it checks
        // HasFatalFailure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()));
        dialog()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog()));
    }

    std::filesystem::path directory;
    CDlgLookUp* window = nullptr;
    HWND hWnd = nullptr;
    std::vector<MessageBoxRequest> boxes;
    std::deque<int> answers;
    int beeps = 0;
    int selectionAtBeep = LB_ERR;

private:
    std::filesystem::path oldDirectory;
    MessageBoxHandler oldBox;
    BeepHandler oldBeep;
};
