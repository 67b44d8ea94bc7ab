#include "platform/list_box_view.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/qt_bridge.h"
#include "table/rows.h"

namespace {

// Where each tab-separated piece of a row starts, from left, with every tab going
// to the next multiple of stop (as one tab stop in a list box means).
struct Layout {
    QStringList pieces;
    QList<int> starts;
    int width = 0;
};

Layout layOut(const QString& text, const QFontMetrics& fm, int left, int stop)
{
    Layout layout;
    layout.pieces = text.split(QLatin1Char('\t'));
    int x = left;
    for (qsizetype i = 0; i < layout.pieces.size(); ++i) {
        if (i > 0) {
            const int offset = x - left;
            x = left + (stop > 0 ? (offset / stop + 1) * stop : offset + fm.horizontalAdvance(QLatin1Char(' ')));
        }
        layout.starts.append(x);
        x += fm.horizontalAdvance(layout.pieces[i]);
    }
    layout.width = x - left;
    return layout;
}

}  // namespace

RowModel::RowModel(bool sorted, QObject* parent) : QAbstractListModel(parent), m_sorted(sorted) {}

int RowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(m_order.size()); }

QModelIndex RowModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || parent.isValid() || static_cast<std::size_t>(row) >= m_order.size())
        return {};
    return createIndex(row, 0);
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:  // the whole row, name, tab and number, for a screen reader
        return AfxToQString(row(index.row()));
    default:
        return {};
    }
}

std::string_view RowModel::stored(std::uint32_t index) const
{
    return std::string_view(m_text.data() + m_start[index], m_start[index + 1] - m_start[index]);
}

int RowModel::addRow(std::string_view text)
{
    m_text.insert(m_text.end(), text.begin(), text.end());
    m_start.push_back(static_cast<std::uint32_t>(m_text.size()));
    const auto index = static_cast<std::uint32_t>(m_start.size() - 2);
    if (m_holdBack)
        return static_cast<int>(index);

    auto at = m_order.end();
    if (m_sorted)
        at = std::upper_bound(m_order.begin(), m_order.end(), text,
                              [this](std::string_view t, std::uint32_t i) { return rowLess(t, stored(i)); });
    const int position = static_cast<int>(at - m_order.begin());
    beginInsertRows(QModelIndex(), position, position);
    m_order.insert(at, index);
    endInsertRows();
    return position;
}

int RowModel::addRows(CListRows&& rows)
{
    const std::size_t count = rows.GetCount();
    if (count == 0)
        return 0;
    if (m_start.size() > 1) {
        // Rows there before, listed or held back: each new one finds its place
        // among them as addRow finds it.
        m_text.reserve(m_text.size() + rows.m_text.size());
        m_start.reserve(m_start.size() + count);
        for (std::size_t i = 0; i < count; ++i)
            addRow(rows.Added(i));
        rows = CListRows();
        return static_cast<int>(count);
    }
    // An empty list: rows added one by one would end in the order a sort of
    // them gives (equal rows in their order of adding), or, unsorted, in their
    // order; held back or not, the list that results is that one.
    if (m_sorted && !rows.IsSorted())
        rows.Sort();
    m_text = std::move(rows.m_text);
    m_start = std::move(rows.m_start);
    beginInsertRows(QModelIndex(), 0, static_cast<int>(count - 1));
    if (m_sorted) {
        m_order = std::move(rows.m_order);
    } else {
        m_order.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_order[i] = static_cast<std::uint32_t>(i);
    }
    endInsertRows();
    rows = CListRows();
    return static_cast<int>(count);
}

void RowModel::holdBackRows(bool on)
{
    if (!on)
        putHeldRowsInPlace();
    m_holdBack = on;
}

void RowModel::putHeldRowsInPlace()
{
    const std::size_t listed = m_order.size();
    const std::size_t stored = m_start.size() - 1;
    if (stored == listed)
        return;
    std::vector<std::uint32_t> heldOrder;
    if (m_sorted)
        heldOrder = listOrder(m_text.data(), std::span<const std::uint32_t>(m_start).subspan(listed));
    if (listed == 0 && m_sorted) {
        // The whole list at once: the order is the list.
        beginInsertRows(QModelIndex(), 0, static_cast<int>(stored - 1));
        m_order = std::move(heldOrder);
        endInsertRows();
        return;
    }
    if (listed == 0 || !m_sorted) {
        // At the end of the list, in their order: nothing listed moves.
        beginInsertRows(QModelIndex(), static_cast<int>(listed), static_cast<int>(stored - 1));
        for (std::size_t i = 0; i < stored - listed; ++i)
            m_order.push_back(static_cast<std::uint32_t>(listed + (m_sorted ? heldOrder[i] : i)));
        endInsertRows();
        return;
    }

    // Rows listed before: the held rows arrive at the end first, so the views
    // and the selection count them in; then the list takes its order in one
    // layout change, every selected or current row moved to where it now
    // stands. The rows listed before keep their order and go before equal held
    // rows, as each held row would have been inserted after every equal one.
    beginInsertRows(QModelIndex(), static_cast<int>(listed), static_cast<int>(stored - 1));
    for (std::size_t i = listed; i < stored; ++i)
        m_order.push_back(static_cast<std::uint32_t>(i));
    endInsertRows();

    std::vector<std::uint32_t> merged;
    merged.reserve(stored);
    std::vector<int> newRowOf(stored);  // by the row's place before the layout change
    std::size_t a = 0, b = 0;
    while (a < listed || b < heldOrder.size()) {
        const bool takeListed =
            b == heldOrder.size() ||
            (a < listed && !rowLess(this->stored(static_cast<std::uint32_t>(listed + heldOrder[b])), this->stored(m_order[a])));
        const std::size_t oldRow = takeListed ? a++ : listed + heldOrder[b++];
        newRowOf[oldRow] = static_cast<int>(merged.size());
        merged.push_back(m_order[oldRow]);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    m_order = std::move(merged);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int RowModel::findPrefix(int startAfter, std::string_view prefix) const
{
    const int count = rowCount();
    if (count == 0)
        return -1;
    const int from = startAfter >= 0 && startAfter < count ? startAfter + 1 : 0;
    if (!m_sorted) {
        for (int n = 0; n < count; ++n) {
            const int i = (from + n) % count;
            if (rowStartsWith(row(i), prefix))
                return i;
        }
        return -1;
    }
    // The rows that begin with the prefix stand together, from the first row not
    // below the prefix itself.
    const auto first = std::lower_bound(m_order.begin(), m_order.end(), prefix,
                                        [this](std::uint32_t i, std::string_view p) { return rowLess(stored(i), p); });
    if (first == m_order.end() || !rowStartsWith(stored(*first), prefix))
        return -1;
    const auto last = std::partition_point(first, m_order.end(), [this, prefix](std::uint32_t i) { return rowStartsWith(stored(i), prefix); });
    const int lo = static_cast<int>(first - m_order.begin());
    const int hi = static_cast<int>(last - m_order.begin());
    return from > lo && from < hi ? from : lo;
}

std::string_view RowModel::row(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    return stored(m_order[static_cast<std::size_t>(index)]);
}

void RowModel::clear()
{
    beginResetModel();
    m_text.clear();
    m_start.assign(1, 0);
    m_order.clear();
    endResetModel();
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const auto* view = qobject_cast<const ListBoxView*>(opt.widget);
    const int stop = view && view->usesTabStops() ? view->tabStopPixels() : 0;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    Layout layout = layOut(text, opt.fontMetrics, area.left(), stop);
    // A row too wide for the list keeps its last piece (the number) in sight and
    // shortens the name before it; the whole row stays in the tooltip.
    const qsizetype n = layout.pieces.size();
    if (layout.width > area.width() && n > 1) {
        const int lastWidth = opt.fontMetrics.horizontalAdvance(layout.pieces[n - 1]);
        layout.starts[n - 1] = std::max(area.left() + stop, area.right() - lastWidth);
    }
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                      opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    for (qsizetype i = 0; i < n; ++i) {
        const int right = i + 1 < n ? layout.starts[i + 1] - opt.fontMetrics.horizontalAdvance(QLatin1Char(' ')) : area.right();
        const QRect piece(layout.starts[i], area.top(), std::max(0, right - layout.starts[i] + 1), area.height());
        const QString shown = opt.fontMetrics.elidedText(layout.pieces[i], Qt::ElideRight, piece.width());
        painter->drawText(piece, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // A classic list row is exactly one line of its font; the width is the list's.
    return QSize(option.rect.width(), option.fontMetrics.height());
}

bool TabStopDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto* list = qobject_cast<const ListBoxView*>(view);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int stop = list && list->usesTabStops() ? list->tabStopPixels() : 0;
    const Layout layout = layOut(text, option.fontMetrics, 0, stop);
    if (layout.width > option.rect.width()) {
        QToolTip::showText(event->globalPos(), QString(text).replace(QLatin1Char('\t'), QLatin1String("    ")), view);
    } else {
        QToolTip::hideText();
    }
    return true;
}

ListBoxView::ListBoxView(DWORD style, QWidget* parent)
    : QListView(parent), m_model(new RowModel((style & LBS_SORT) != 0, this)), m_useTabStops((style & LBS_USETABSTOPS) != 0)
{
    setModel(m_model);
    setItemDelegate(new TabStopDelegate(this));
    setUniformItemSizes(true);  // one row's height serves for all: no per-row layout
    setSelectionMode((style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? QAbstractItemView::ExtendedSelection
                                                                     : QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    if (!(style & WS_BORDER))
        setFrameShape(QFrame::NoFrame);
    if (style & LBS_NOTIFY) {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (!m_programmatic && notify)
                notify(LBN_SELCHANGE);
        });
        connect(this, &QAbstractItemView::doubleClicked, this, [this] {
            if (notify)
                notify(LBN_DBLCLK);
        });
    }
}

void ListBoxView::setTabStopUnits(int units)
{
    m_tabStopUnits = units > 0 ? units : 32;
    m_tabStopPixels = -1;
    viewport()->update();
}

int ListBoxView::tabStopPixels() const
{
    if (m_tabStopPixels < 0) {
        // Dialog units of the list's own font: a quarter of its average character.
        const int average = AfxDialogBaseUnits(font()).width();
        m_tabStopPixels = (m_tabStopUnits * average + 2) / 4;
    }
    return m_tabStopPixels;
}

void ListBoxView::setRedraw(bool on)
{
    m_model->holdBackRows(!on);
    setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}

int ListBoxView::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBoxView::selectRow(int row)
{
    m_programmatic = true;
    if (row < 0) {
        selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index, QAbstractItemView::EnsureVisible);
    }
    m_programmatic = false;
}

bool ListBoxView::event(QEvent* event)
{
    // A list shown as its window is shown the first time gets its Show event
    // before the window is put on the screen, and Qt lays out every row there
    // (a millisecond and more for 32,000 rows), which holds back the request
    // that maps the window. Put off, the layout is made in the event loop while
    // the window system maps the window, and at the latest by the first paint.
    // A current row is scrolled into view on Show, which needs the layout: then
    // nothing is put off.
    const QWindow* shownWindow = window()->windowHandle();
    if (event->type() != QEvent::Show || (shownWindow != nullptr && shownWindow->isVisible()))
        return QListView::event(event);
    m_bShowingWithWindow = true;
    const bool bDone = QListView::event(event);
    m_bShowingWithWindow = false;
    return bDone;
}

void ListBoxView::doItemsLayout()
{
    if (m_bShowingWithWindow && !currentIndex().isValid()) {
        scheduleDelayedItemsLayout();
        return;
    }
    QListView::doItemsLayout();
}

void ListBoxView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_tabStopPixels = -1;
    QListView::changeEvent(event);
}
