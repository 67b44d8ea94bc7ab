// The list box: sorted insertion in the rows' list order, the prefix search, tab
// stops, accessible rows; over the real Qt view.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <random>

#include "platform/list_box_view.h"
#include "platform_fixture.h"
#include "table/rows.h"

namespace {

const char* const listScript = R"(
1 DIALOG 0, 0, 200, 100
FONT 8, "MS Sans Serif"
BEGIN
    LISTBOX 10, 0, 0, 200, 100, LBS_SORT | LBS_USETABSTOPS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
    LISTBOX 11, 0, 0, 10, 10, LBS_NOTIFY
    LISTBOX 12, 0, 0, 200, 100, LBS_SORT | LBS_USETABSTOPS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
END
)";

class ListBoxTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        AfxSetResourceScript(listScript);
        ASSERT_TRUE(dialog.Create(1));
        list = static_cast<CListBox*>(dialog.GetDlgItem(10));
        ASSERT_NE(list, nullptr);
    }
    static std::vector<std::string> allRows(const CListBox* box)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < box->GetCount(); ++i)
            rows.push_back(box->GetText(i));
        return rows;
    }
    std::vector<std::string> allRows() const { return allRows(list); }
    ListBoxView* view() const { return static_cast<ListBoxView*>(widget(list)); }

    CDialog dialog;
    CListBox* list = nullptr;
};

}  // namespace

TEST_F(ListBoxTest, AddStringKeepsTheListOrderWhateverTheInsertionOrder)
{
    std::vector<std::string> rows = {
        "WM_SIZECLIPBOARD\t0x030b", "WM_SIZE\t0x0005", "Message Not Found!", "wm_a\t0x0001", "WM_B\t0x0000",
        "WM_A_B\t0x0002", "WM_AB\t0x0003", std::string("WM_A\x01\t0x0004"), "WM_A\t0x0006", "WM_\xe9t\xe9\t0x0007",
    };
    std::mt19937 random(5);
    std::shuffle(rows.begin(), rows.end(), random);
    for (const std::string& row : rows)
        list->AddString(row);
    std::vector<std::string> expected = rows;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return rowLess(a, b); });
    EXPECT_EQ(allRows(), expected);
    EXPECT_EQ(list->GetText(0), "Message Not Found!");
    EXPECT_EQ(list->GetCurSel(), LB_ERR);  // filling selects nothing
}

TEST_F(ListBoxTest, AddStringReturnsTheIndexAndEqualRowsKeepTheirOrder)
{
    EXPECT_EQ(list->AddString("WM_B\t0x0002"), 0);
    EXPECT_EQ(list->AddString("WM_A\t0x0001"), 0);
    EXPECT_EQ(list->AddString("wm_b\t0x0002"), 2);  // equal ignoring case: after the first
    EXPECT_EQ(list->GetText(1), "WM_B\t0x0002");
    EXPECT_EQ(list->GetText(2), "wm_b\t0x0002");
    EXPECT_EQ(list->AddString(std::string_view("WM_\0Z\t0x0003", 12)), 0);  // bytes kept whole, NUL included
    EXPECT_EQ(list->GetText(0), std::string("WM_\0Z\t0x0003", 12));
}

TEST_F(ListBoxTest, SelectStringFindsTheFirstRowBeginningWithTheText)
{
    for (const char* row : {"Message Not Found!", "WM_SIZE\t0x0005", "WM_SIZECLIPBOARD\t0x030b", "WM_MOUSELAST\t0x0209",
                            "WM_MOUSELAST\t0x020a", "WM_PAINT\t0x000f"})
        list->AddString(row);
    struct Case {
        const char* text;
        const char* selected;  // null: LB_ERR and the selection as it was
    };
    const Case cases[] = {
        {"WM_SIZE", "WM_SIZE\t0x0005"},  // the name's own row before longer names
        {"wm_sizec", "WM_SIZECLIPBOARD\t0x030b"},
        {"WM_MOUSELAST", "WM_MOUSELAST\t0x0209"},
        {"WM_MOUSELAST\t0x020a", "WM_MOUSELAST\t0x020a"},  // the whole row picks the number's own
        {"Message Not Found!", "Message Not Found!"},
        {"WM_SIZE\t0x0006", nullptr},
        {"WM_ZZZ", nullptr},
        {"", "Message Not Found!"},
    };
    list->SetCurSel(5);
    for (const Case& c : cases) {
        const std::string before = list->GetText(list->GetCurSel());
        const int result = list->SelectString(-1, c.text);
        if (c.selected) {
            EXPECT_EQ(result, list->GetCurSel()) << c.text;
            EXPECT_EQ(list->GetText(list->GetCurSel()), c.selected) << c.text;
        } else {
            EXPECT_EQ(result, LB_ERR) << c.text;
            EXPECT_EQ(list->GetText(list->GetCurSel()), before) << c.text;
        }
    }
}

TEST_F(ListBoxTest, SelectStringAfterAStartWrapsRound)
{
    for (const char* row : {"WM_A\t0x0001", "WM_A\t0x0002", "WM_A\t0x0003", "WM_B\t0x0004"})
        list->AddString(row);
    EXPECT_EQ(list->SelectString(0, "WM_A"), 1);
    EXPECT_EQ(list->SelectString(1, "WM_A"), 2);
    EXPECT_EQ(list->SelectString(2, "WM_A"), 0);
    EXPECT_EQ(list->SelectString(3, "WM_A"), 0);
    EXPECT_EQ(list->FindString(-1, "wm_b"), 3);
}

TEST_F(ListBoxTest, UnsortedListKeepsInsertionOrder)
{
    auto* plain = static_cast<CListBox*>(dialog.GetDlgItem(11));
    plain->AddString("b");
    plain->AddString("a");
    EXPECT_EQ(plain->GetText(0), "b");
    EXPECT_EQ(plain->SelectString(-1, "A"), 1);
    EXPECT_EQ(plain->SetTabStops(10), FALSE);  // no LBS_USETABSTOPS
}

TEST_F(ListBoxTest, SelectStringScrollsTheRowIntoView)
{
    for (int i = 0; i < 2000; ++i)
        list->AddString(formatRow("WM_" + std::to_string(100000 + i), static_cast<WORD>(i)));
    widget(&dialog)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget(&dialog)));
    ListBoxView* v = view();
    const int row = list->SelectString(-1, "WM_101500");
    ASSERT_EQ(row, 1500);
    EXPECT_TRUE(v->viewport()->rect().intersects(v->visualRect(v->model()->index(row, 0))));
    list->SelectString(-1, "WM_100000");
    EXPECT_EQ(v->verticalScrollBar()->value(), 0);
}

TEST_F(ListBoxTest, OneTabStopInDialogUnitsOfTheListsFont)
{
    EXPECT_TRUE(list->SetTabStops(120));
    const int average = AfxDialogBaseUnits(view()->font()).width();
    EXPECT_EQ(view()->tabStopPixels(), (120 * average + 2) / 4);
    EXPECT_GT(view()->tabStopPixels(), 0);
}

TEST_F(ListBoxTest, RedrawOffStopsPaintingUntilOnAgain)
{
    list->SetRedraw(FALSE);
    EXPECT_FALSE(view()->updatesEnabled());
    list->AddString("WM_A\t0x0001");
    list->SetRedraw(TRUE);
    EXPECT_TRUE(view()->updatesEnabled());
    EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(ListBoxTest, EachRowsAccessibleTextIsTheWholeRow)
{
    list->AddString("WM_SIZE\t0x0005");
    list->AddString("Message Not Found!");
    widget(&dialog)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget(&dialog)));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), 2);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("Message Not Found!"));
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("WM_SIZE\t0x0005"));
}

namespace {

// Rows with everything the order has to settle: equal rows ignoring case, the
// very same row twice, a name and the longer names it begins, the not-found
// row, bytes below the tab and a NUL.
std::vector<std::string> awkwardRows()
{
    std::vector<std::string> rows = {
        "Message Not Found!", "WM_B\t0x0002", "wm_b\t0x0002", "WM_B\t0x0002", "Wm_B\t0x0002",
        "WM_SIZE\t0x0005", "WM_SIZECLIPBOARD\t0x030b", "WM_SIZE\t0x0006", "WM_A_B\t0x0002", "WM_AB\t0x0003",
        std::string("WM_A\x01\t0x0004"), "WM_A\t0x0006", std::string("WM_\0Z\t0x0007", 12), "WM_\xe9t\xe9\t0x0008",
    };
    for (int i = 0; i < 300; ++i)
        rows.push_back(formatRow("WM_MOUSE" + std::to_string(i % 37), static_cast<WORD>(i)));
    std::mt19937 random(8);
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

}  // namespace

// Filled inside a redraw bracket, the list holds the rows back and sorts them
// once; everything it shows and answers must be what adding them one by one
// gives.
TEST_F(ListBoxTest, FillingInsideARedrawBracketGivesTheListRowByRowInsertionGives)
{
    auto* bracketed = static_cast<CListBox*>(dialog.GetDlgItem(12));
    const std::vector<std::string> rows = awkwardRows();
    for (const std::string& row : rows)
        list->AddString(row);
    bracketed->SetRedraw(FALSE);
    for (const std::string& row : rows)
        EXPECT_GE(bracketed->AddString(row), 0);
    bracketed->SetRedraw(TRUE);

    ASSERT_EQ(allRows(bracketed), allRows(list));
    EXPECT_EQ(bracketed->GetCurSel(), LB_ERR);

    // Every answer of the search: whole rows, the names, their first letters,
    // texts no row begins with, from the start and from inside the list.
    std::vector<std::string> texts = {"", "WM_ZZZ", "wm_size\t0x0007", "Message"};
    for (const std::string& row : rows) {
        texts.push_back(row);
        texts.push_back(row.substr(0, row.find('\t')));
        texts.push_back(row.substr(0, 5));
    }
    for (const std::string& text : texts)
        for (int start : {-1, 0, 7, 200, 313}) {
            ASSERT_EQ(bracketed->FindString(start, text), list->FindString(start, text)) << text << " after " << start;
            ASSERT_EQ(bracketed->SelectString(start, text), list->SelectString(start, text)) << text;
            ASSERT_EQ(bracketed->GetCurSel(), list->GetCurSel()) << text;
        }

    widget(&dialog)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget(&dialog)));
    QAccessibleInterface* one = QAccessible::queryAccessibleInterface(view());
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(widget(bracketed));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->childCount(), one->childCount());
    for (int i = 0; i < one->childCount(); ++i)
        ASSERT_EQ(other->child(i)->text(QAccessible::Name), one->child(i)->text(QAccessible::Name)) << i;
}

TEST_F(ListBoxTest, RowsHeldBackJoinALongerListAndTheSelectionStaysOnItsRow)
{
    auto* bracketed = static_cast<CListBox*>(dialog.GetDlgItem(12));
    const std::vector<std::string> rows = awkwardRows();
    const std::size_t half = rows.size() / 2;
    for (CListBox* box : {list, bracketed})
        for (std::size_t i = 0; i < half; ++i)
            box->AddString(rows[i]);
    for (CListBox* box : {list, bracketed})
        ASSERT_GE(box->SelectString(-1, "wm_b"), 0);

    for (std::size_t i = half; i < rows.size(); ++i)
        list->AddString(rows[i]);
    bracketed->SetRedraw(FALSE);
    for (std::size_t i = half; i < rows.size(); ++i)
        bracketed->AddString(rows[i]);
    bracketed->SetRedraw(TRUE);

    EXPECT_EQ(allRows(bracketed), allRows(list));
    EXPECT_EQ(bracketed->GetCurSel(), list->GetCurSel());
    EXPECT_EQ(bracketed->GetText(bracketed->GetCurSel()), list->GetText(list->GetCurSel()));
    const auto* v = static_cast<ListBoxView*>(widget(bracketed));
    EXPECT_EQ(v->currentIndex().row(), view()->currentIndex().row());
}

TEST_F(ListBoxTest, ReadingInsideARedrawBracketSeesEveryRowAdded)
{
    list->AddString("WM_B\t0x0002");
    list->SetRedraw(FALSE);
    list->AddString("WM_A\t0x0001");
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->FindString(-1, "WM_A"), 0);
    list->AddString("WM_C\t0x0003");
    EXPECT_EQ(list->GetText(2), "WM_C\t0x0003");
    list->ResetContent();  // rows held back go with the rest
    list->AddString("WM_D\t0x0004");
    list->SetRedraw(TRUE);
    EXPECT_EQ(allRows(), std::vector<std::string>{"WM_D\t0x0004"});
    EXPECT_EQ(list->AddString("WM_A\t0x0001"), 0);  // outside the bracket: the index again
}

// The selection read inside a redraw bracket follows its row as rows held
// back sort above it, just as it does outside a bracket.
TEST_F(ListBoxTest, SelectionReadInsideARedrawBracketFollowsItsRow)
{
    for (const char* row : {"WM_B\t0x0002", "WM_D\t0x0004"})
        list->AddString(row);
    ASSERT_EQ(list->SelectString(-1, "WM_D"), 1);
    list->SetRedraw(FALSE);
    struct Step {
        const char* added;
        int selected;  // the index of WM_D's row after it
    };
    const Step steps[] = {
        {"WM_A\t0x0001", 2},  // above: the selection moves down one
        {"WM_E\t0x0005", 2},  // below: it stays
        {"WM_C\t0x0003", 3},  // above again, between rows held back and rows shown
        {"Message Not Found!", 4},
    };
    for (const Step& step : steps) {
        list->AddString(step.added);
        EXPECT_EQ(list->GetCurSel(), step.selected) << "after " << step.added;
        EXPECT_EQ(list->GetText(list->GetCurSel()), "WM_D\t0x0004") << "after " << step.added;
    }
    list->SetRedraw(TRUE);
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_EQ(list->GetText(list->GetCurSel()), "WM_D\t0x0004");
    EXPECT_EQ(view()->currentIndex().row(), 4);
}

// Rows handed over in one step, sorted ahead or not, into an empty list or one
// that holds rows, shown or held back: the list that results, and its every
// answer, are those of adding the rows one by one.
TEST_F(ListBoxTest, RowsAddedInOneStepGiveTheListAddingThemOneByOneGives)
{
    auto* unsorted = static_cast<CListBox*>(dialog.GetDlgItem(11));
    const std::vector<std::string> rows = awkwardRows();
    auto rowsOf = [&rows](std::size_t from, bool sortAhead) {
        CListRows made;
        for (std::size_t i = from; i < rows.size(); ++i)
            made.Add(rows[i]);
        if (sortAhead)
            made.Sort();
        return made;
    };
    for (const std::string& row : rows)
        list->AddString(row);
    const std::vector<std::string> expected = allRows();

    struct Case {
        const char* name;
        bool sortAhead, heldBack;
        std::size_t addedBefore;  // rows added one by one first
    };
    const Case cases[] = {
        {"sorted ahead, empty list", true, false, 0},       {"sorted ahead, held back", true, true, 0},
        {"not sorted, empty list", false, false, 0},        {"not sorted, held back", false, true, 0},
        {"sorted ahead, rows there before", true, false, 9}, {"sorted ahead, rows held back before", true, true, 9},
    };
    auto* box = static_cast<CListBox*>(dialog.GetDlgItem(12));
    for (const Case& c : cases) {
        box->ResetContent();
        if (c.heldBack)
            box->SetRedraw(FALSE);
        for (std::size_t i = 0; i < c.addedBefore; ++i)
            box->AddString(rows[i]);
        CListRows made = rowsOf(c.addedBefore, c.sortAhead);
        EXPECT_EQ(box->AddStrings(std::move(made)), static_cast<int>(rows.size() - c.addedBefore)) << c.name;
        EXPECT_EQ(made.GetCount(), 0u) << c.name;
        if (c.heldBack)
            box->SetRedraw(TRUE);
        ASSERT_EQ(allRows(box), expected) << c.name;
        EXPECT_EQ(box->GetCurSel(), LB_ERR) << c.name;
        for (const std::string& text : {std::string("wm_b"), std::string("WM_SIZE"), std::string("Message"), rows[5]})
            ASSERT_EQ(box->FindString(-1, text), list->FindString(-1, text)) << c.name << ": " << text;
    }

    // A list without the sorted style keeps the order of adding.
    EXPECT_EQ(unsorted->AddStrings(rowsOf(0, true)), static_cast<int>(rows.size()));
    EXPECT_EQ(allRows(unsorted), rows);
    EXPECT_EQ(box->AddStrings(CListRows()), 0);  // nothing to add changes nothing
    EXPECT_EQ(allRows(box), expected);
}

// Sorted ahead, the rows stand in the order the list gives them, and a row
// added afterwards undoes it.
TEST_F(ListBoxTest, RowsSortedAheadAreInTheListsOrderUntilOneMoreIsAdded)
{
    CListRows made;
    for (const char* row : {"WM_B\t0x0002", "Message Not Found!", "wm_a\t0x0001", "WM_A\t0x0001"})
        made.Add(row);
    EXPECT_FALSE(made.IsSorted());
    made.Sort();
    EXPECT_TRUE(made.IsSorted());
    made.Add("WM_\t0x0003");
    EXPECT_FALSE(made.IsSorted());
    ASSERT_EQ(list->AddStrings(std::move(made)), 5);
    EXPECT_EQ(allRows(), (std::vector<std::string>{"Message Not Found!", "WM_\t0x0003", "wm_a\t0x0001", "WM_A\t0x0001",
                                                   "WM_B\t0x0002"}));
}

TEST_F(ListBoxTest, AWindowPaintedBeforeItsLoopRunsShowsItsListAsTheSettledWindowDoes)
{
    // The lookup window's arrangement: the focus in a field, the list after
    // it with rows enough for the scroll bar. The list's layout, put off when
    // its window is first shown, must be made for a paint that comes before
    // the event loop runs, and give the picture a settled window gives.
    AfxSetResourceScript(R"(
2 DIALOG 0, 0, 200, 120
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 20, 0, 0, 100, 12, WS_TABSTOP
    LISTBOX 21, 0, 20, 200, 100, LBS_SORT | LBS_USETABSTOPS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
END
)");
    CDialog window;
    ASSERT_TRUE(window.Create(2));
    auto* rows = static_cast<CListBox*>(window.GetDlgItem(21));
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < 3000; ++i)
        rows->AddString("WM_ROW_" + std::to_string(i) + "\t0x" + std::to_string(1000 + i));
    QWidget* shown = widget(&window);
    shown->show();
    const QImage first = shown->grab().toImage();
    QCoreApplication::processEvents();
    const QImage settled = shown->grab().toImage();
    const auto* view = static_cast<ListBoxView*>(widget(rows));
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(first, settled);
    // Shown again after a hide: nothing is put off, and the picture is the same.
    shown->hide();
    shown->show();
    EXPECT_EQ(shown->grab().toImage(), settled);
}
