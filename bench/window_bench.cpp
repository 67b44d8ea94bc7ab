// The lookup window on Qt's offscreen platform: filling and searching the list
// at the largest table a cache can hold, and the time from start to a painted
// window against a bare QDialog of the same template.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "platform/hooks.h"
#include "platform/qt_bridge.h"
#include "platform/window_class.h"
#include "platform/wnd.h"
#include "table/cache_file.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "window/dlg_lookup.h"

namespace {

constexpr int nLargest = 32762;  // the most records a cache file can number

// Names like those of windows.h: WM_, 4 to 17 capitals, a number to keep them apart.
std::unique_ptr<CMapWordToOb> tableOf(int count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(4, 17), letter('A', 'Z');
    auto map = std::make_unique<CMapWordToOb>();
    for (int i = 0; i < count; ++i) {
        std::string name = "WM_";
        for (int n = length(random); n > 0; --n)
            name += static_cast<char>(letter(random));
        name += std::to_string(i);
        auto record = std::make_unique<CMessages>();
        record->messageText = name;
        map->SetAt(static_cast<WORD>(i * 2), std::move(record));
    }
    return map;
}

const std::vector<std::string>& largestRows()
{
    static const std::vector<std::string> rows = tableRows(*tableOf(nLargest));  // the table's walk order
    return rows;
}

// A window of the lookup template with its list, without the start-up.
class ListDialog : public CDialog {
public:
    ListDialog()
    {
        if (!Create(100))
            throw std::runtime_error("the lookup template cannot be built");
    }
    CListBox* list() const { return static_cast<CListBox*>(GetDlgItem(104)); }
};

void fill(CListBox* list)
{
    list->SetRedraw(FALSE);
    list->AddString(lpszNotFound);
    for (const std::string& row : largestRows())
        list->AddString(row);
    list->SetRedraw(TRUE);
}

void BM_FillList(benchmark::State& state)
{
    ListDialog dialog;
    largestRows();
    for (auto _ : state) {
        state.PauseTiming();
        dialog.list()->ResetContent();
        state.ResumeTiming();
        fill(dialog.list());
    }
    state.SetItemsProcessed(state.iterations() * (nLargest + 1));
}
BENCHMARK(BM_FillList)->Unit(benchmark::kMillisecond);

void BM_FillListAndPaint(benchmark::State& state)
{
    ListDialog dialog;
    QWidget* window = widgetOf(dialog.m_hWnd);
    window->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        dialog.list()->ResetContent();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        fill(dialog.list());
        window->repaint();
    }
}
BENCHMARK(BM_FillListAndPaint)->Unit(benchmark::kMillisecond);

void BM_SelectString(benchmark::State& state)
{
    ListDialog dialog;
    fill(dialog.list());
    widgetOf(dialog.m_hWnd)->show();
    QCoreApplication::processEvents();
    const std::vector<std::string>& rows = largestRows();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialog.list()->SelectString(-1, rows[i]));
        i = (i + 7919) % rows.size();
    }
}
BENCHMARK(BM_SelectString)->Unit(benchmark::kMicrosecond);

// A fresh directory holding a cache of count records, so that start-up asks nothing.
class CacheDirectory {
public:
    explicit CacheDirectory(int count)
    {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() / ("msgscout-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        storeCache(cacheFileName, *tableOf(count));
    }
    ~CacheDirectory()
    {
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }

private:
    std::filesystem::path m_old, m_dir;
};

// From construction (cache load, list, window) to the window painted on screen.
void BM_StartToPaintedWindow(benchmark::State& state)
{
    CacheDirectory cache(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* window = new CDlgLookUp;
        window->ShowWindow(SW_SHOWNORMAL);
        QCoreApplication::processEvents();
        window->UpdateWindow();
        state.PauseTiming();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToPaintedWindow)->Arg(0)->Arg(nLargest)->Unit(benchmark::kMillisecond);

// The same seven controls at the same places in a plain QDialog: what any Qt
// window of this template costs.
void BM_BareQDialogToPaintedWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto* dialog = new QDialog;
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSize(8);
        dialog->setFont(font);
        const QSize base = AfxDialogBaseUnits(font);
        auto rect = [&](int x, int y, int cx, int cy) {
            return QRect(x * base.width() / 4, y * base.height() / 8, cx * base.width() / 4, cy * base.height() / 8);
        };
        dialog->setFixedSize(rect(0, 0, 174, 133).size());
        dialog->setWindowTitle(QStringLiteral("Msg_Scout"));
        (new QLabel(QStringLiteral("Message &ID:"), dialog))->setGeometry(rect(3, 20, 48, 8));
        (new QLineEdit(dialog))->setGeometry(rect(54, 18, 57, 12));
        (new QCheckBox(QStringLiteral("&Decimal"), dialog))->setGeometry(rect(2, 33, 60, 10));
        (new QPushButton(QStringLiteral("&Lookup"), dialog))->setGeometry(rect(127, 18, 40, 14));
        (new QPushButton(QStringLiteral("&Cancel"), dialog))->setGeometry(rect(127, 41, 40, 14));
        (new QLabel(QStringLiteral("Message &Text:"), dialog))->setGeometry(rect(3, 47, 92, 8));
        (new QListWidget(dialog))->setGeometry(rect(2, 60, 169, 69));
        dialog->show();
        QCoreApplication::processEvents();
        dialog->repaint();
        state.PauseTiming();
        delete dialog;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareQDialogToPaintedWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxConfigureApplication(app);
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
    // The lookup template names the program's window class, which the lookup
    // window registers on its first construction.
    WNDCLASS cls;
    cls.lpfnWndProc = DefDlgProc;
    cls.hIcon = LoadIcon(nullptr, "MSGSCOUT_ICON");
    cls.lpszClassName = "MSGSCOUTCLASS";
    RegisterClass(&cls);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
