/*
 * Passes a dialog window's close request, Esc and control commands to its owning CWnd as WM_CLOSE
 * and WM_COMMAND messages; with a null owner they are dropped.
 */
#include "platform/dialog_widget.h"

#include <QCloseEvent>

#include "platform/qt_bridge.h"
#include "platform/wnd.h"

DialogWidget::DialogWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}

void DialogWidget::sendCommand(int id, WORD code, QWidget* control)
{
    if (m_owner)
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(handleOf(control)));
}

void DialogWidget::closeEvent(QCloseEvent* event)
{
    // Whether the window goes is the handler's decision, not Qt's.
    event->ignore();
    if (m_owner)
        m_owner->SendMessage(WM_CLOSE);
}

void DialogWidget::reject()
{
    QWidget* cancel = nullptr;
    // When no direct child carries the id, cancel stays null and the command is still sent.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property("afxControlId").toInt() == IDCANCEL)
            cancel = child;
    sendCommand(IDCANCEL, BN_CLICKED, cancel);
}
