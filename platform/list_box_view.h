// Private to the platform: the list box as a Qt view over a sorted array of rows.
// One model row per list row, so 32,762 rows fill and page quickly.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/list_rows.h"
#include "platform/win_types.h"

class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RowModel(bool sorted, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The base's index, without its two virtual calls: the view's layout asks
    // for every row's index each time it lays the list out.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Sorted: at its place in the list order, after any equal rows. Else at the end.
    // While rows are held back (below), a sorted list cannot know the place
    // yet and returns the row's number in arrival order among all rows.
    int addRow(std::string_view row);
    // The rows, as addRow would add them one after another in their order of
    // adding. Into an empty list they go in one step, their bytes taken over
    // and, for a sorted list, the order they were sorted into ahead (or are
    // sorted into now) being the list's order. The number of rows added.
    int addRows(CListRows&& rows);
    // The first row after startAfter (wrapping round) that begins with prefix, or -1.
    int findPrefix(int startAfter, std::string_view prefix) const;
    std::string_view row(int index) const;
    void clear();

    // While on, added rows wait outside the list and are put in order all at
    // once when it goes off or when the list is read (putHeldRowsInPlace):
    // one sort instead of a search and a move per row. The list that results,
    // with its selection, is the one adding the rows one by one gives.
    void holdBackRows(bool on);
    void putHeldRowsInPlace();

private:
    std::string_view stored(std::uint32_t index) const;

    // The rows' bytes one after another in arrival order, where each starts
    // (with the end of the last), and the list order as indices into them.
    // Rows from m_order.size() on are held back, not yet in the list.
    std::vector<char> m_text;
    std::vector<std::uint32_t> m_start{0};
    std::vector<std::uint32_t> m_order;
    bool m_sorted;
    bool m_holdBack = false;
};

// Draws a row's text with each tab expanded to the view's next tab stop.
class TabStopDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class ListBoxView : public QListView {
    Q_OBJECT
public:
    ListBoxView(DWORD style, QWidget* parent);

    RowModel* rows() const { return m_model; }
    bool usesTabStops() const { return m_useTabStops; }
    void setTabStopUnits(int units);
    int tabStopPixels() const;  // in the list's font
    void setRedraw(bool on);

    int selectedRow() const;  // -1 when none
    void selectRow(int row);  // also scrolls it into view; -1 clears
    // Called with a notification code when the user changes the selection or double-clicks.
    std::function<void(WORD code)> notify;

    // The rows' layout, but for a list shown with its window for the first
    // time and no current row (see event): then it waits, as Qt's delayed
    // layout does, for the event loop, or for the first paint or question
    // that needs it, where Qt makes it first.
    void doItemsLayout() override;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    RowModel* m_model;
    bool m_useTabStops;
    int m_tabStopUnits = 32;  // dialog units: every 8 average characters until set
    mutable int m_tabStopPixels = -1;
    bool m_programmatic = false;
    bool m_bShowingWithWindow = false;  // inside the Show event of its window's first showing
};
