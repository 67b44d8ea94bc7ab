#include "window/start_ahead.h"

#include <sched.h>
#include <sys/stat.h>

#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win_app.h"
#include "table/cache_file.h"
#include "table/rows.h"
#include "table/word_map.h"

namespace {

// What tells one file from another, and a file from itself rewritten: a store
// replaces the cache by renaming a new file over it (another inode), and any
// write in place moves its times.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    long modifiedSec, modifiedNsec, changedSec, changedNsec;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                     st.st_ctim.tv_nsec};
}

// The current directory as itself, not as its contents: a file made in it
// meanwhile moves its times but is no other directory.
std::optional<std::pair<dev_t, ino_t>> directoryOf(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

struct Ahead {
    std::optional<std::pair<dev_t, ino_t>> directory;
    std::string name;
    std::optional<FileStamp> file;  // before the load, and the same after it
    bool bUsable = false;
    std::unique_ptr<CMapWordToOb> table;
    std::exception_ptr error;
    std::optional<CListRows> rows;  // in list order
};

// A new thread starts on its creator's processor, which it shares until the
// scheduler moves one of them: meanwhile the main thread, starting the window
// system, waits its turn (3 to 9 ms of it with the largest cache). So this
// thread keeps off the main thread's processor while there is another one to
// run on.
void keepOffProcessor(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu < 0 || ::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2 || !CPU_ISSET(cpu, &set))
        return;
    CPU_CLR(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

Ahead loadAhead()
{
    Ahead ahead;
    try {
        ahead.directory = directoryOf(".");
        ahead.name = cacheFileInCurrentDirectory();
        ahead.file = stampOf(ahead.name.c_str());
        // A missing cache is left to the window: it costs nothing to find again.
        if (!ahead.directory || !ahead.file)
            return ahead;
        try {
            ahead.table = loadCache(ahead.name);
        } catch (const std::bad_alloc&) {
            // Memory short on this thread says nothing of the window's own
            // attempt: that one decides, and tells.
            return ahead;
        } catch (...) {
            ahead.error = std::current_exception();
        }
        ahead.bUsable = stampOf(ahead.name.c_str()) == ahead.file;
        if (ahead.bUsable && ahead.table) {
            try {
                CListRows rows = listRowsOf(*ahead.table);
                rows.Sort();
                ahead.rows = std::move(rows);
            } catch (const std::bad_alloc&) {
                ahead.rows.reset();  // the window makes them itself
            }
        }
    } catch (const std::bad_alloc&) {
        ahead.bUsable = false;
    }
    return ahead;
}

// The thread and what it leaves: read only after the join, which orders its
// writes before. Joined at the latest when the program ends, so that no load
// outlives what it uses.
struct StartAhead {
    std::thread thread;
    Ahead result;
    // The rows loadCacheAtStart took with the table it gave, until the list takes them.
    const CMapWordToOb* pRowsTable = nullptr;
    int nTakenAhead = 0;
    std::optional<CListRows> rows;

    ~StartAhead()
    {
        if (thread.joinable())
            thread.join();
    }
};

StartAhead& startAhead()
{
    static StartAhead state;
    return state;
}

}  // namespace

CListRows listRowsOf(const CMapWordToOb& table)
{
    CListRows rows;
    const RowsSize size = rowsSize(table);
    rows.Reserve(size.rows + 1, size.bytes + std::string_view(lpszNotFound).size());
    rows.Add(lpszNotFound);
    forEachRow(table, [&rows](std::string_view row) { rows.Add(row); });
    return rows;
}

void beginStartAhead(std::size_t nSmallestFile)
{
    StartAhead& state = startAhead();
    if (state.thread.joinable())
        return;
    // Only the usual name is looked at here: a cache copied from DOS under
    // MSGSCOUT.JNK is loaded by the window itself, as it always was.
    struct stat st {};
    if (::stat(cacheFileName, &st) != 0 || static_cast<std::size_t>(st.st_size) < nSmallestFile)
        return;
    state.result = Ahead();
    const int mainCpu = ::sched_getcpu();
    try {
        state.thread = std::thread([&state, mainCpu] {
            keepOffProcessor(mainCpu);
            state.result = loadAhead();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the window loads the cache itself, as always.
    }
}

std::unique_ptr<CMapWordToOb> loadCacheAtStart(const std::string& name)
{
    StartAhead& state = startAhead();
    state.pRowsTable = nullptr;
    state.rows.reset();
    if (!state.thread.joinable())
        return loadCache(name);
    state.thread.join();
    Ahead ahead = std::exchange(state.result, Ahead());
    // Read ahead from this very file, still as it was: what a load now would give.
    const bool bSameFile = ahead.bUsable && ahead.name == name && ahead.directory == directoryOf(".") &&
                           ahead.file == stampOf(name.c_str());
    if (!bSameFile)
        return loadCache(name);
    ++state.nTakenAhead;
    if (ahead.error)
        std::rethrow_exception(ahead.error);
    if (ahead.table && ahead.rows) {
        state.pRowsTable = ahead.table.get();
        state.rows = std::move(ahead.rows);
    }
    return std::move(ahead.table);
}

int startsTakenAhead() { return startAhead().nTakenAhead; }

CListRows listRowsAtStart(const CMapWordToOb& table)
{
    StartAhead& state = startAhead();
    std::optional<CListRows> rows = std::exchange(state.rows, std::nullopt);
    const bool bMine = state.pRowsTable == &table;
    state.pRowsTable = nullptr;
    if (bMine && rows)
        return std::move(*rows);
    return listRowsOf(table);
}

int lookUpWindowMain(int argc, char** argv)
{
    // Begun once the window system has its display, not at the program's
    // start: while Qt loads its platform's libraries, every unmapping and
    // change of protection that loading makes has to interrupt a thread of
    // this process running on another processor, and waits for it (Qt's
    // start took 2 to 3 ms longer beside a thread that only spun, 3 to 4 ms
    // beside the load).
    // From there on Qt's start is mostly waiting for the display and making
    // the dialog, beside which the thread's work still ends in time.
    return AfxWinMain(argc, argv, [] { beginStartAhead(); });
}
