// Private to the platform: the Qt window of a dialog. It turns what Qt tells it
// (a close request, Esc, a button pressed) into the dialog's messages.
#pragma once

#include <QDialog>

#include "platform/win_types.h"

class CWnd;

class DialogWidget : public QDialog {
    Q_OBJECT
public:
    DialogWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags);

    // The wrapper goes away: from now on nothing reaches it.
    void detach() { m_owner = nullptr; }
    void sendCommand(int id, WORD code, QWidget* control);

protected:
    void closeEvent(QCloseEvent* event) override;  // WM_CLOSE
    void reject() override;                        // Esc: command IDCANCEL

private:
    CWnd* m_owner;
};
