/*
 * Carries out the calls of the button, edit and list box wrappers on the Qt widgets behind them. A
 * wrapper's handle is turned into its widget anew at each call, and a missing widget ends in a
 * neutral result such as LB_ERR, FALSE or an empty string. Calls that count, search, select or
 * read rows go through settledListOf; those that add or clear rows do not, so adding row by row
 * does not ask for held rows to be placed each time.
 */
#include <QAbstractButton>
#include <QLineEdit>

#include <algorithm>
#include <utility>

#include "platform/list_box_view.h"
#include "platform/qt_bridge.h"
#include "platform/wnd.h"

namespace {

// qobject_cast gives null for a widget of another class, so a handle to the wrong kind of control
// is treated like no handle.
QAbstractButton* buttonOf(HWND hWnd) { return hWnd ? qobject_cast<QAbstractButton*>(widgetOf(hWnd)) : nullptr; }
QLineEdit* editOf(HWND hWnd) { return hWnd ? qobject_cast<QLineEdit*>(widgetOf(hWnd)) : nullptr; }
ListBoxView* listOf(HWND hWnd) { return hWnd ? qobject_cast<ListBoxView*>(widgetOf(hWnd)) : nullptr; }

// The list as a reader must see it: rows held back while it is not redrawn are
// put in their places first.
ListBoxView* settledListOf(HWND hWnd)
{
    ListBoxView* list = listOf(hWnd);
    if (list)
        list->rows()->putHeldRowsInPlace();
    return list;
}

}  // namespace

int CButton::GetCheck() const
{
    const QAbstractButton* button = buttonOf(m_hWnd);
    return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    // setChecked does not emit clicked, so ticking a box from code sends no BN_CLICKED to the
    // dialog.
    if (QAbstractButton* button = buttonOf(m_hWnd); button && button->isCheckable())
        button->setChecked(nCheck != BST_UNCHECKED);
}

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    QLineEdit* edit = editOf(m_hWnd);
    if (edit == nullptr)
        return;
    if (nStartChar < 0) {
        edit->deselect();
        return;
    }
    // In a text of 5 characters, 2 to 9 selects 3 characters from position 2, and 0 to -1 selects
    // all 5. An end before the start is raised to it, giving a length of 0.
    const int length = static_cast<int>(edit->text().size());
    const int start = std::min(nStartChar, length);
    const int end = nEndChar < 0 ? length : std::clamp(nEndChar, start, length);
    edit->setSelection(start, end - start);
}

int CListBox::AddString(std::string_view item)
{
    ListBoxView* list = listOf(m_hWnd);
    return list ? list->rows()->addRow(item) : LB_ERR;
}

int CListBox::AddStrings(CListRows&& rows)
{
    ListBoxView* list = listOf(m_hWnd);
    return list ? list->rows()->addRows(std::move(rows)) : LB_ERR;
}

int CListBox::FindString(int nStartAfter, std::string_view item) const
{
    const ListBoxView* list = settledListOf(m_hWnd);
    return list ? list->rows()->findPrefix(nStartAfter, item) : LB_ERR;
}

int CListBox::SelectString(int nStartAfter, std::string_view item)
{
    ListBoxView* list = settledListOf(m_hWnd);
    if (!list)
        return LB_ERR;
    const int row = list->rows()->findPrefix(nStartAfter, item);
    if (row >= 0)
        list->selectRow(row);
    return row;
}

BOOL CListBox::SetTabStops(int cxEachStop)
{
    ListBoxView* list = listOf(m_hWnd);
    if (!list || !list->usesTabStops())
        return FALSE;
    list->setTabStopUnits(cxEachStop);
    return TRUE;
}

int CListBox::GetCount() const
{
    const ListBoxView* list = settledListOf(m_hWnd);
    return list ? list->rows()->rowCount() : LB_ERR;
}

int CListBox::GetCurSel() const
{
    const ListBoxView* list = settledListOf(m_hWnd);
    return list ? list->selectedRow() : LB_ERR;
}

int CListBox::SetCurSel(int nSelect)
{
    ListBoxView* list = settledListOf(m_hWnd);
    if (!list || nSelect >= list->rows()->rowCount())
        return LB_ERR;
    // A negative nSelect reaches selectRow too, so the LB_ERR returned for it does not mean that
    // nothing was done.
    list->selectRow(nSelect);
    return nSelect < 0 ? LB_ERR : nSelect;
}

std::string CListBox::GetText(int nIndex) const
{
    const ListBoxView* list = settledListOf(m_hWnd);
    return list ? std::string(list->rows()->row(nIndex)) : std::string();
}

void CListBox::ResetContent()
{
    if (ListBoxView* list = listOf(m_hWnd))
        list->rows()->clear();
}
