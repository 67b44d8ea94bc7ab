#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>
#include <vector>

#include "platform/hooks.h"
#include "platform/internal.h"
#include "platform/qt_bridge.h"
#include "platform/wnd.h"

namespace {

MessageBoxHandler& messageBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon iconOf(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The buttons of a box style, in order, each with the result it gives.
std::vector<std::pair<QMessageBox::StandardButton, int>> buttonsOf(UINT style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

// A box is a dialog: a caption and a close button, no minimise or maximise
// button, which window managers that read the hints (KWin, Mutter, xfwm4)
// then leave out.
constexpr Qt::WindowFlags boxFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Some window managers (openbox) draw their icon and three buttons on every
// title bar whatever the hints say, and centre the caption between them: a
// box as narrow as "Cannot Find File." then shows "Msg... out". It is made
// wide enough for the caption with room on each side for those buttons,
// about five title-bar heights each.
int widthForCaption(const QString& caption)
{
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    return title.horizontalAdvance(caption) + 10 * title.height();
}

}  // namespace

MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler old = std::move(messageBoxHandler());
    messageBoxHandler() = std::move(handler);
    return old;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    MessageBoxRequest request;
    request.owner = this;
    request.text = lpszText ? lpszText : "";
    request.caption = lpszCaption ? lpszCaption : "Error";
    request.style = nType;
    request.ownerVisible = IsWindowVisible() != FALSE;
    if (messageBoxHandler())
        return messageBoxHandler()(request);
    return AfxShowMessageBox(m_hWnd, request);
}

int AfxShowMessageBox(HWND hOwner, const MessageBoxRequest& request)
{
    QWidget* owner = hOwner ? widgetOf(hOwner) : nullptr;
    QMessageBox box(owner);
    box.setWindowFlags(boxFlags);
    box.setWindowTitle(AfxToQString(request.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(AfxToQString(request.text));
    box.setIcon(iconOf(request.style));
    // Modal to its window, which takes no input while the box is up.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    const auto buttons = buttonsOf(request.style);
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const auto& [standard, result] : buttons)
        results.emplace_back(box.addButton(standard), result);
    const std::size_t defaultIndex = (request.style & MB_DEFMASK) >> 8;
    box.setDefaultButton(static_cast<QPushButton*>(results[defaultIndex < results.size() ? defaultIndex : 0].first));
    // QMessageBox sizes itself from its layout, which it builds anew as text,
    // icon and buttons are set: the width goes in last, as a row of its own.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(widthForCaption(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, result] : results)
        if (button == clicked)
            return result;
    // Closed without a button: what Esc gives, Cancel where there is one.
    for (const auto& [button, result] : results)
        if (result == IDCANCEL || result == IDNO)
            return result;
    return results.front().second;
}
