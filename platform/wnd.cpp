/*
 * Wraps Qt widgets in CWnd objects and gives them the calls of a classic window. Attach enters a
 * window in the permanent map, through which handles are turned back into wrappers; Detach, or
 * Qt's destroyed signal, takes it out again. SendMessage walks the message maps and falls back to
 * DefWindowProc. DestroyWindow lets go of the controls, runs OnNcDestroy, detaches and leaves the
 * widget to Qt's deferred deletion. Most other methods check m_hWnd first, because it turns null
 * once the window is gone.
 */
#include "platform/wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/dialog_widget.h"
#include "platform/internal.h"
#include "platform/list_box_view.h"
#include "platform/qt_bridge.h"
#include "platform/win_app.h"
#include "table/message_id.h"

namespace {

// The permanent wrappers, by window. A window that Qt destroys on its own (its
// parent went, or the application) leaves its wrapper with a null handle.
std::unordered_map<HWND, CWnd*>& permanentMap()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// The platform's way into a wrapper's handle when Qt destroys the window.
struct PlatformAccess {
    // Finds nothing when the wrapper was detached earlier, so the late destroyed signal of a
    // window closed by DestroyWindow changes nothing.
    static void windowGone(HWND hWnd)
    {
        auto& map = permanentMap();
        const auto it = map.find(hWnd);
        if (it != map.end()) {
            it->second->m_hWnd = nullptr;
            map.erase(it);
        }
    }
};

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // The derived part of the object is gone by now, so DestroyWindow and what it calls run as
    // CWnd's own versions.
    if (m_hWnd)
        DestroyWindow();
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // The null pfn ends SendMessage's scan of the entries, and the null base map below ends its
    // walk up the classes. Each table needs such a last entry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    const auto& map = permanentMap();
    const auto it = map.find(hWnd);
    return it == map.end() ? nullptr : it->second;
}

CWnd* CWnd::GetFocus()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? FromHandlePermanent(handleOf(focus)) : nullptr;
}

void CWnd::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    permanentMap()[hWnd] = this;
    // Captures the handle, not this: the wrapper may be deleted before the widget, so it is looked
    // up in the map when the signal comes.
    QObject::connect(widgetOf(hWnd), &QObject::destroyed, [hWnd] { PlatformAccess::windowGone(hWnd); });
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd)
        permanentMap().erase(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Starts at the most derived class and stops at the first match, so a derived entry hides a
    // base entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != message)
                continue;
            // A command must match in both id and code: wParam 0x00000002 reaches only an entry
            // for IDCANCEL with BN_CLICKED.
            if (message == WM_COMMAND && (entry->nID != LOWORD(wParam) || entry->nCode != HIWORD(wParam)))
                continue;
            (this->*(entry->pfn))();
            return 0;
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

void CWnd::OnNcDestroy()
{
    // The main window's end is the program's end.
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        PostQuitMessage(0);
        app->m_pMainWnd = nullptr;
    }
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    QWidget* widget = widgetOf(m_hWnd);
    // Detached before the wrappers are cleared, so that their destructors find no handle and do
    // not call DestroyWindow on each control.
    for (auto& control : m_controls)
        control->Detach();
    m_controls.clear();
    if (auto* dialog = qobject_cast<DialogWidget*>(widget))
        dialog->detach();
    // Runs while m_hWnd is still set, so a handler can use the window; its controls are already
    // gone and GetDlgItem returns null.
    OnNcDestroy();
    Detach();
    // Later, not now: this may run inside one of the window's own Qt handlers.
    widget->hide();
    widget->deleteLater();
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_hWnd)
        return FALSE;
    QWidget* widget = widgetOf(m_hWnd);
    // Read before the switch, since the result reports the state before the call, not whether it
    // worked.
    const BOOL wasVisible = widget->isVisible();
    switch (nCmdShow) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        widget->activateWindow();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        widget->show();
        break;
    default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE
        widget->showNormal();
        // A control is shown without activation; in Qt, activating a child would activate the
        // top-level window around it.
        if (widget->isWindow())
            widget->activateWindow();
        break;
    }
    return wasVisible;
}

void CWnd::UpdateWindow()
{
    // repaint draws at once, where update would wait for the event loop.
    if (m_hWnd && widgetOf(m_hWnd)->isVisible())
        widgetOf(m_hWnd)->repaint();
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    if (!m_hWnd)
        return;
    QWidget* widget = widgetOf(m_hWnd);
    // List boxes have their own redraw switch, so Qt's updates flag is left alone for them.
    if (auto* list = qobject_cast<ListBoxView*>(widget)) {
        list->setRedraw(bRedraw != FALSE);
        return;
    }
    widget->setUpdatesEnabled(bRedraw != FALSE);
    if (bRedraw)
        widget->update();
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd && widgetOf(m_hWnd)->isVisible(); }

BOOL CWnd::IsIconic() const { return m_hWnd && widgetOf(m_hWnd)->isMinimized(); }

void CWnd::SetFocus()
{
    if (m_hWnd)
        widgetOf(m_hWnd)->setFocus(Qt::OtherFocusReason);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_hWnd)
        return FALSE;
    QWidget* widget = widgetOf(m_hWnd);
    // Qt also reports a widget as disabled when its parent is, so the result can be nonzero for a
    // control never disabled itself.
    const BOOL wasDisabled = !widget->isEnabled();
    widget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

void CWnd::SetWindowText(std::string_view text)
{
    if (!m_hWnd)
        return;
    QWidget* widget = widgetOf(m_hWnd);
    const QString qtext = AfxToQString(text);
    // The kind of widget decides what its text is; a child widget of another kind ignores the
    // call.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(qtext);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(qtext);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(qtext);
    else if (widget->isWindow())
        widget->setWindowTitle(qtext);
}

std::string CWnd::GetWindowText() const
{
    if (!m_hWnd)
        return {};
    QWidget* widget = widgetOf(m_hWnd);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return AfxFromQString(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return AfxFromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return AfxFromQString(label->text());
    if (widget->isWindow())
        return AfxFromQString(widget->windowTitle());
    return {};
}

// A widget without the property gives 0, the same as no window.
int CWnd::GetDlgCtrlID() const { return m_hWnd ? widgetOf(m_hWnd)->property("afxControlId").toInt() : 0; }

// The first control with the id wins. The wrapper stays owned by m_controls, so the pointer ends
// with DestroyWindow.
CWnd* CWnd::GetDlgItem(int nID) const
{
    for (const auto& control : m_controls)
        if (control->m_hWnd && control->GetDlgCtrlID() == nID)
            return control.get();
    return nullptr;
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    // Cleared up front, so each early return reports failure; only this flag tells a field holding
    // 0 from an unreadable one.
    if (lpTrans)
        *lpTrans = FALSE;
    const CWnd* item = GetDlgItem(nID);
    if (!item)
        return 0;
    const std::string text = item->GetWindowText();
    // Both faces read decimals by the one rule of the number entry.
    if (!bSigned) {
        const std::optional<WORD> value = readUnsignedDecimal(text);
        if (!value)
            return 0;
        if (lpTrans)
            *lpTrans = TRUE;
        return *value;
    }
    std::string_view rest(text);
    // Blanks are skipped here so that a minus sign after them is seen.
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    const std::optional<WORD> magnitude = readUnsignedDecimal(rest);
    // Limits the result to the signed 16-bit range: "-32768" is read, while "32768" fails here
    // though the unsigned branch accepts it.
    if (!magnitude || *magnitude > (negative ? 32768u : 32767u))
        return 0;
    if (lpTrans)
        *lpTrans = TRUE;
    // A negative value comes back in two's complement: "-5" gives 0xFFFFFFFB, which the caller
    // casts to int.
    return negative ? static_cast<UINT>(-static_cast<int>(*magnitude)) : *magnitude;
}

int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const
{
    if (lpStr == nullptr || nMaxCount <= 0)
        return 0;
    const CWnd* item = GetDlgItem(nID);
    const std::string text = item ? item->GetWindowText() : std::string();
    // Keeps one byte for the terminator: with nMaxCount 4, "12345" is cut to "123" and 3 is
    // returned. A missing control gives an empty string and 0.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(nMaxCount - 1));
    std::memcpy(lpStr, text.data(), count);
    lpStr[count] = '\0';
    return static_cast<int>(count);
}

void CWnd::SetDlgItemText(int nID, std::string_view text)
{
    // An id without a control is ignored silently.
    if (CWnd* item = GetDlgItem(nID))
        item->SetWindowText(text);
}
