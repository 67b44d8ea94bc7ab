// A cache file is read by whoever finds it, so what a load may cost is set by
// the bytes that are there, never by the counts and lengths they claim. This
// binary replaces operator new to watch the heap while a file loads.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "table/cache_file.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/word_map.h"

namespace {

bool bWatching = false;
long long nLive = 0;
long long nPeak = 0;

void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    if (bWatching) {
        nLive += static_cast<long long>(::malloc_usable_size(p));
        nPeak = std::max(nPeak, nLive);
    }
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    if (bWatching)
        nLive -= static_cast<long long>(::malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

struct Load {
    int cause = CArchiveException::none;  // none: a table was loaded
    long long peak = 0;                   // the most heap bytes held at once while loading
};

Load load(const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes);
    Load result;
    nLive = nPeak = 0;
    bWatching = true;
    try {
        std::unique_ptr<CMapWordToOb> pMap = loadTable(file);
    } catch (const CArchiveException& e) {
        result.cause = e.m_cause;
    }
    bWatching = false;
    result.peak = nPeak;
    return result;
}

// Per record of the file (five bytes at least) a record, a node and an index
// slot; per text byte a string's spare room; a little for the table itself.
long long bound(std::size_t fileSize) { return 32 * static_cast<long long>(fileSize) + 4096; }

struct Bytes {
    std::vector<BYTE> v;
    Bytes& byte(BYTE b) { v.push_back(b); return *this; }
    Bytes& word(WORD w) { return byte(static_cast<BYTE>(w & 0xFF)).byte(static_cast<BYTE>(w >> 8)); }
    Bytes& raw(std::string_view s) { v.insert(v.end(), s.begin(), s.end()); return *this; }
    Bytes& newClass(std::string_view name) { return word(0xFFFF).word(0).word(static_cast<WORD>(name.size())).raw(name); }
};

}  // namespace

TEST(LoadMemory, ClaimsTheFileDoesNotBackCostNothing)
{
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    };
    const Case cases[] = {
        {"a count of 65,535 and one record",
         Bytes{}.newClass("CMapWordToOb").word(0xFFFF).word(1).newClass("CMessages").byte(4).raw("WM_A").v,
         CArchiveException::endOfFile},
        {"a text of 32,765 and three bytes of it",
         Bytes{}.newClass("CMapWordToOb").word(1).word(1).newClass("CMessages").byte(0xFF).word(32765).raw("WM_").v,
         CArchiveException::endOfFile},
        {"a text of 65,535", Bytes{}.newClass("CMapWordToOb").word(1).word(1).newClass("CMessages").byte(0xFF).word(0xFFFF).v,
         CArchiveException::generic},
        {"a class name of 63 and none of it", Bytes{}.word(0xFFFF).word(0).word(63).v, CArchiveException::endOfFile},
        {"a class name of 65,535", Bytes{}.word(0xFFFF).word(0).word(0xFFFF).v, CArchiveException::badClass},
    };
    for (const Case& c : cases) {
        const Load result = load(c.bytes);
        EXPECT_EQ(result.cause, c.cause) << c.what;
        EXPECT_LE(result.peak, bound(c.bytes.size())) << c.what << ": " << c.bytes.size() << " bytes";
    }
}

TEST(LoadMemory, ManyShortClaimsStayWithinTheBound)
{
    // 32,000 empty records, then one that claims the longest text and ends:
    // what was loaded must be all the load holds.
    Bytes file;
    file.newClass("CMapWordToOb").word(32001).word(0).newClass("CMessages").byte(0);
    for (WORD key = 1; key < 32000; ++key)
        file.word(key).word(0x8003).byte(0);
    file.word(32000).word(0x8003).byte(0xFF).word(32765);
    const Load result = load(file.v);
    EXPECT_EQ(result.cause, CArchiveException::endOfFile);
    EXPECT_LE(result.peak, bound(file.v.size()));
}

TEST(LoadMemory, LargestCacheStaysWithinTheBound)
{
    Bytes file;
    file.newClass("CMapWordToOb").word(32762).word(0).newClass("CMessages").byte(7).raw("WM_0000");
    for (WORD key = 1; key < 32762; ++key) {
        char text[8];
        std::snprintf(text, sizeof text, "WM_%04X", static_cast<unsigned>(key));
        file.word(key).word(0x8003).byte(7).raw(text);
    }
    const Load result = load(file.v);
    EXPECT_EQ(result.cause, CArchiveException::none);
    EXPECT_LE(result.peak, bound(file.v.size()));
    EXPECT_GT(result.peak, 32762LL * 32) << "the watch must see the records it loads";
}
