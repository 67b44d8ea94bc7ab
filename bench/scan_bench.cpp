// The header scan over generated headers of 1, 16 and 128 MiB, beside the plain
// fgets + sscanf loop a scan could be written as. Run with --generate-only to
// just lay out the headers (grep_baseline.sh times grep on the same files).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "table/header_scan.h"
#include "table/messages.h"
#include "table/word_map.h"

namespace fs = std::filesystem;

namespace {

const std::size_t kMiB = 1024 * 1024;

fs::path benchDirectory()
{
    if (const char* dir = std::getenv("MSGSCOUT_BENCH_DIR"))
        return dir;
    return fs::temp_directory_path() / "msgscout-scan-bench";
}

fs::path headerDirectory(std::size_t mebibytes, bool dos)
{
    return benchDirectory() / (std::to_string(mebibytes) + (dos ? "MB-crlf" : "MB"));
}

const char* const kMessageNames[] = {
    "NULL", "CREATE", "DESTROY", "MOVE", "SIZE", "ACTIVATE", "SETFOCUS", "KILLFOCUS", "ENABLE", "SETREDRAW",
    "SETTEXT", "GETTEXT", "GETTEXTLENGTH", "PAINT", "CLOSE", "QUERYENDSESSION", "QUIT", "QUERYOPEN",
    "ERASEBKGND", "SYSCOLORCHANGE", "ENDSESSION", "SHOWWINDOW", "CTLCOLOR", "WININICHANGE", "DEVMODECHANGE",
    "ACTIVATEAPP", "FONTCHANGE", "TIMECHANGE", "CANCELMODE", "SETCURSOR", "MOUSEACTIVATE", "CHILDACTIVATE",
    "KEYDOWN", "KEYUP", "CHAR", "DEADCHAR", "SYSKEYDOWN", "COMMAND", "SYSCOMMAND", "TIMER", "HSCROLL",
    "VSCROLL", "INITMENU", "MOUSEMOVE", "LBUTTONDOWN", "LBUTTONUP", "NCMOUSEMOVE", "MDICREATE", "DROPFILES",
};
const char* const kOtherLines[] = {
    "#define WS_OVERLAPPED       0x00000000L",
    "#define MB_ICONEXCLAMATION  0x0030",
    "#define WMSZ_LEFT           1",
    "#define WM_CMDALIAS         (WM_USER+5)",
    "#ifndef NOWINMESSAGES",
    "#endif  /* NOWINMESSAGES */",
    "int     FAR PASCAL MessageBox(HWND, LPCSTR, LPCSTR, UINT);",
    "BOOL    WINAPI PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);",
    "typedef struct tagMSG {",
    "    HWND    hwnd;",
    "    UINT    message;",
    "} MSG;",
    "/* Window message numbers; see the reference for their parameters. */",
    " * and the notification codes that go with them",
    "",
    "",
};

// A deterministic header of about the size asked for: about one line in ten
// defines a message (of some 2,000 distinct numbers, so later lines replace
// earlier entries), the rest are other definitions, comments, prototypes and
// blank lines; one line in eight ends in CR LF, or every line when dos is set,
// as the headers of DOS compilers do.
void writeHeader(const fs::path& path, std::size_t bytes, bool dos)
{
    fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr)
        throw std::runtime_error("cannot create " + partial.string());
    std::mt19937 random(1991);
    std::size_t written = 0;
    char line[160];
    while (written < bytes) {
        const unsigned pick = random() % 100;
        int n;
        if (pick < 10) {
            const unsigned id = random() % 2048;
            const char* name = kMessageNames[random() % std::size(kMessageNames)];
            n = std::snprintf(line, sizeof line, "#define WM_%s%u%*s0x%04X", name, id % 37, 4 + static_cast<int>(id % 9),
                              "", id);
        } else {
            n = std::snprintf(line, sizeof line, "%s", kOtherLines[random() % std::size(kOtherLines)]);
        }
        const char* end = random() % 8 == 0 || dos ? "\r\n" : "\n";
        std::fputs(line, out);
        std::fputs(end, out);
        written += static_cast<std::size_t>(n) + std::strlen(end);
    }
    if (std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + partial.string());
    fs::rename(partial, path);
}

// A header of 2 M lines (128 MiB) in which one line in twenty defines a
// message, over distinct numbers spread across the whole key space, so that
// the table holds that many entries: the table at its limits rather than at
// the size of a real windows.h. The other lines are as above with comment
// lines of varied length (a few longer than a piece) to bring a line to 64
// bytes on average; one line in eight ends in CR LF.
void writeSpreadHeader(const fs::path& path, std::size_t lines, unsigned distinct)
{
    fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr)
        throw std::runtime_error("cannot create " + partial.string());
    std::mt19937 random(1995);
    std::string filler;
    for (int i = 0; i < 400; ++i)
        filler += "The quick brown fox jumps over the lazy dog. "[i % 45];
    char line[512];
    for (std::size_t n = 0; n < lines; ++n) {
        const unsigned pick = random() % 100;
        int size;
        if (pick < 5) {
            // 40503 is odd, so the numbers of the pool are all different.
            const unsigned id = (random() % distinct * 40503u) & 0xFFFFu;
            const char* name = kMessageNames[id % std::size(kMessageNames)];
            size = std::snprintf(line, sizeof line, "#define WM_%s%04X%*s0x%04X", name, id,
                                 4 + static_cast<int>(id % 9), "", id);
        } else if (pick < 55) {
            size = std::snprintf(line, sizeof line, "%s", kOtherLines[random() % std::size(kOtherLines)]);
        } else {
            const int length = random() % 64 == 0 ? 200 + static_cast<int>(random() % 200) : 60 + static_cast<int>(random() % 84);
            size = std::snprintf(line, sizeof line, " * %.*s", length, filler.c_str());
        }
        (void)size;
        std::fputs(line, out);
        std::fputs(random() % 8 == 0 ? "\r\n" : "\n", out);
    }
    if (std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + partial.string());
    fs::rename(partial, path);
}

// The spread header with that many distinct numbers, made on first use and kept.
fs::path spreadHeader(unsigned distinct)
{
    const fs::path path = benchDirectory() / ("spread-" + std::to_string(distinct)) / "windows.h";
    if (!fs::exists(path))
        writeSpreadHeader(path, 2'000'000, distinct);
    return path;
}

// The header of the given size, made on first use and kept for later runs.
fs::path header(std::size_t mebibytes, bool dos)
{
    const fs::path path = headerDirectory(mebibytes, dos) / "windows.h";
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size < mebibytes * kMiB)
        writeHeader(path, mebibytes * kMiB, dos);
    return path;
}

class BenchServices : public SystemScanServices {
public:
    explicit BenchServices(fs::path dir) : dir_(std::move(dir)) {}
    // The header's directory stands in for the current directory.
    std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, const std::string& name) override
    {
        return SystemScanServices::entryNamedIgnoringCase(directory.empty() ? dir_.string() : directory, name);
    }
    std::unique_ptr<ByteSource> openForReading(const std::string& path) override
    {
        return SystemScanServices::openForReading((dir_ / path).string());
    }
    void warn(const std::string& text, const std::string&, unsigned) override { throw std::runtime_error(text); }
    void trace(const std::string& line) override { throw std::runtime_error(line); }

private:
    fs::path dir_;
};

// The scan of the header at path, as the program runs it, once per iteration.
void scanHeader(benchmark::State& state, const fs::path& path)
{
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    BenchServices services(path.parent_path());
    int entries = 0;
    for (auto _ : state) {
        CMapWordToOb map;
        if (buildMap(map, services) != 1)
            state.SkipWithError("the scan failed");
        entries = map.GetCount();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["entries"] = entries;
}

void BM_BuildMap(benchmark::State& state)
{
    scanHeader(state, header(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
}

// What the scan looks like written the obvious way: every line through sscanf,
// a new record for every match.
void BM_FgetsSscanf(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const fs::path path = header(mebibytes, state.range(1) != 0);
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    int entries = 0;
    for (auto _ : state) {
        CMapWordToOb map;
        std::FILE* in = std::fopen(path.c_str(), "r");
        if (in == nullptr) {
            state.SkipWithError("cannot open the header");
            break;
        }
        char buf[200];
        char name[200];
        unsigned id = 0;
        while (std::fgets(buf, sizeof buf, in) != nullptr) {
            if (std::sscanf(buf, "#define WM_%199s 0x%x", name, &id) == 2) {
                auto record = std::make_unique<CMessages>();
                record->messageText = std::string("WM_") + name;
                map.SetAt(static_cast<WORD>(id), std::move(record));
            }
        }
        std::fclose(in);
        entries = map.GetCount();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["entries"] = entries;
}

// The spread headers: 2 M lines over about 30,000 or 2,000 distinct numbers.
void BM_BuildMapSpread(benchmark::State& state)
{
    scanHeader(state, spreadHeader(static_cast<unsigned>(state.range(0))));
}
BENCHMARK(BM_BuildMapSpread)->ArgName("pool")->Arg(30631)->Arg(2000)->Unit(benchmark::kMillisecond);

// Arguments: the size in MiB, and 1 for CR LF on every line.
BENCHMARK(BM_BuildMap)->ArgNames({"MiB", "crlf"})->Args({1, 0})->Args({16, 0})->Args({128, 0})->Args({128, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsSscanf)->ArgNames({"MiB", "crlf"})->Args({1, 0})->Args({16, 0})->Args({128, 0})->Args({128, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--generate-only") == 0) {
        for (std::size_t mebibytes : {1, 16, 128})
            std::printf("%s\n", header(mebibytes, false).c_str());
        std::printf("%s\n", header(128, true).c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--generate-spread") == 0) {
        for (unsigned distinct : {30631u, 2000u})
            std::printf("%s\n", spreadHeader(distinct).c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
