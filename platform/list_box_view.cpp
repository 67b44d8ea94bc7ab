#include "platform/list_box_view.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "platform/qt_bridge.h"
#include "table/rows.h"

namespace {

std::string_view viewOf(const QByteArray& bytes) { return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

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

int RowModel::addRow(std::string_view text)
{
    auto at = m_order.end();
    if (m_sorted)
        at = std::upper_bound(m_order.begin(), m_order.end(), text,
                              [this](std::string_view t, int i) { return rowLess(t, viewOf(m_store[i])); });
    const int position = static_cast<int>(at - m_order.begin());
    beginInsertRows(QModelIndex(), position, position);
    m_store.emplace_back(text.data(), static_cast<qsizetype>(text.size()));
    m_order.insert(m_order.begin() + position, static_cast<int>(m_store.size() - 1));
    endInsertRows();
    return position;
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
                                        [this](int i, std::string_view p) { return rowLess(viewOf(m_store[i]), p); });
    if (first == m_order.end() || !rowStartsWith(viewOf(m_store[*first]), prefix))
        return -1;
    const auto last = std::partition_point(first, m_order.end(), [this, prefix](int i) { return rowStartsWith(viewOf(m_store[i]), prefix); });
    const int lo = static_cast<int>(first - m_order.begin());
    const int hi = static_cast<int>(last - m_order.begin());
    return from > lo && from < hi ? from : lo;
}

std::string_view RowModel::row(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    return viewOf(m_store[static_cast<std::size_t>(m_order[static_cast<std::size_t>(index)])]);
}

void RowModel::clear()
{
    beginResetModel();
    m_store.clear();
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

void ListBoxView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_tabStopPixels = -1;
    QListView::changeEvent(event);
}
