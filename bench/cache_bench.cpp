// The largest table a cache file can hold (32,762 records), stored and loaded
// through the archive's 512-byte buffer: on disk as the program does it (the
// store with its fsyncs and rename), and in memory for the archive's own cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"

namespace {

constexpr int nLargest = 32762;

// Names shaped like those of windows.h: WM_ and a word of 4 to 17 letters.
std::unique_ptr<CMapWordToOb> makeTable(int nRecords)
{
    static const char* const stems[] = {"NULL", "CREATE", "NCLBUTTONDBLCLK", "SIZE", "CTLCOLORSCROLLBAR",
                                        "KEYDOWN", "MDIICONARRANGE", "SYSCOMMAND", "PAINTCLIPBOARD", "TIMER"};
    auto pMap = std::make_unique<CMapWordToOb>();
    for (int i = 0; i < nRecords; ++i) {
        auto pRecord = std::make_unique<CMessages>();
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%X", static_cast<unsigned>(i));
        pRecord->messageText = std::string("WM_") + stems[i % 10] + suffix;
        pMap->SetAt(static_cast<WORD>(i), std::move(pRecord));
    }
    return pMap;
}

// The largest table, or with an argument of 256 one of the size a real windows.h gives.
CMapWordToOb& table(int nRecords = nLargest)
{
    static std::map<int, std::unique_ptr<CMapWordToOb>> tables;
    auto& pMap = tables[nRecords];
    if (!pMap)
        pMap = makeTable(nRecords);
    return *pMap;
}

std::vector<BYTE> storedBytes(int nRecords)
{
    CMemFile file;
    storeTable(file, table(nRecords));
    return file.GetBytes();
}

// A directory of its own, removed when the program ends.
const std::filesystem::path& cachePath()
{
    struct TempDir {
        TempDir()
        {
            char pattern[] = "/tmp/msgscout-bench-XXXXXX";
            if (::mkdtemp(pattern) == nullptr)
                std::abort();
            dir = pattern;
            path = dir / cacheFileName;
        }
        ~TempDir() { std::filesystem::remove_all(dir); }
        std::filesystem::path dir, path;
    };
    static const TempDir temp;
    return temp.path;
}

void report(benchmark::State& state, std::size_t nBytes)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(nBytes));
    state.counters["file_bytes"] = static_cast<double>(nBytes);
}

void BM_StoreCache(benchmark::State& state)
{
    auto& map = table(static_cast<int>(state.range(0)));
    for (auto _ : state)
        storeCache(cachePath(), map);
    report(state, std::filesystem::file_size(cachePath()));
}
BENCHMARK(BM_StoreCache)->Arg(256)->Arg(nLargest)->Unit(benchmark::kMillisecond);

void BM_LoadCache(benchmark::State& state)
{
    storeCache(cachePath(), table(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto pMap = loadCache(cachePath());
        benchmark::DoNotOptimize(pMap.get());
    }
    report(state, std::filesystem::file_size(cachePath()));
}
BENCHMARK(BM_LoadCache)->Arg(256)->Arg(nLargest)->Unit(benchmark::kMillisecond);

void BM_StoreTableInMemory(benchmark::State& state)
{
    auto& map = table(static_cast<int>(state.range(0)));
    std::size_t nBytes = 0;
    for (auto _ : state) {
        CMemFile file;
        storeTable(file, map);
        nBytes = file.GetBytes().size();
        benchmark::DoNotOptimize(file.GetBytes().data());
    }
    report(state, nBytes);
}
BENCHMARK(BM_StoreTableInMemory)->Arg(nLargest)->Unit(benchmark::kMillisecond);

void BM_LoadTableInMemory(benchmark::State& state)
{
    const std::vector<BYTE> bytes = storedBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CMemFile file(bytes);
        auto pMap = loadTable(file);
        benchmark::DoNotOptimize(pMap.get());
    }
    report(state, bytes.size());
}
BENCHMARK(BM_LoadTableInMemory)->Arg(nLargest)->Unit(benchmark::kMillisecond);

// The table's own part of a load: SetAt walks the key's chain before it adds a
// new key, and 17 buckets make chains of about 1,900 keys at this size.
void BM_FillTableOnly(benchmark::State& state)
{
    std::vector<WORD> fileOrder;  // the keys as a load meets them
    for (POSITION pos = table().GetStartPosition(); pos != nullptr;) {
        WORD key = 0;
        CObject* value = nullptr;
        table().GetNextAssoc(pos, key, value);
        fileOrder.push_back(key);
    }
    for (auto _ : state) {
        CMapWordToOb map;
        for (WORD key : fileOrder)
            map.SetAt(key, std::make_unique<CMessages>());
        benchmark::DoNotOptimize(&map);
    }
    state.SetItemsProcessed(state.iterations() * nLargest);
}
BENCHMARK(BM_FillTableOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
