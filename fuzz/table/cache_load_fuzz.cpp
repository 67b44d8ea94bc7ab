// Loading a cache file from arbitrary bytes. A load either fails with an
// archive cause or gives a whole table; a table stores back into the exact
// layout its contents call for and loads again to the same contents. While it
// loads, the memory it holds stays within what the file's bytes can back, so a
// count or a length the file does not hold costs nothing. The flat reader of
// the command line refuses the same bytes with the same cause and words, and
// reads the contents the table holds.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/flat_cache.h"
#include "table/messages.h"
#include "table/word_map.h"

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "cache load: %s\n", what);
    std::abort();
}

// Bytes held on the heap while counting is on, and their peak.
bool bCounting = false;
long long nLiveBytes = 0;
long long nPeakBytes = 0;

void onMalloc(const volatile void*, std::size_t size)
{
    if (!bCounting)
        return;
    nLiveBytes += static_cast<long long>(size);
    if (nLiveBytes > nPeakBytes)
        nPeakBytes = nLiveBytes;
}

void onFree(const volatile void* p)
{
    if (bCounting && p != nullptr)
        nLiveBytes -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

// Per record of the file (five bytes at least) the table keeps a record, a
// node and an index slot; per text byte at most a string's spare capacity.
// Anything near a claimed count or length, rather than the bytes present,
// goes far beyond this.
long long memoryBound(std::size_t fileSize) { return 32 * static_cast<long long>(fileSize) + 4096; }

using Contents = std::map<WORD, std::string>;

// The table's contents, after checking that it is whole: its count is what a
// walk meets, every value is a record that Lookup finds under its key.
Contents contentsOf(const CMapWordToOb& map)
{
    Contents contents;
    int walked = 0;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr; ++walked) {
        WORD key = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        const auto* record = dynamic_cast<const CMessages*>(value);
        CObject* found = nullptr;
        if (record == nullptr || !map.Lookup(key, found) || found != value)
            finding("a walked entry that is not a record found under its key");
        if (!contents.emplace(key, record->messageText).second)
            finding("a key walked twice");
        if (record->messageText.size() > CMessages::nMaxText)
            finding("a text longer than an archive can hold");
    }
    if (walked != map.GetCount())
        finding("the count differs from the entries walked");
    return contents;
}

// 33 + 5 per record + the texts, two more for each long length; 20 when empty.
std::size_t storedSize(const Contents& contents)
{
    if (contents.empty())
        return 20;
    std::size_t size = 33;
    for (const auto& [key, text] : contents)
        size += 5 + text.size() + (text.size() >= 255 ? 2 : 0);
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

namespace {

// The flat reading of the same bytes, or the refusal it gave.
struct FlatOutcome {
    std::optional<Contents> contents;
    int cause = CArchiveException::none;
    std::string what;
};

FlatOutcome readFlat(const std::uint8_t* data, std::size_t size)
{
    FlatOutcome outcome;
    try {
        const std::vector<MessageView> messages =
            readFlatTable(std::string_view(reinterpret_cast<const char*>(data), size));
        Contents contents;
        for (const MessageView& m : messages)
            if (!contents.emplace(m.id, std::string(m.name)).second)
                finding("the flat reading gave a number twice");
        outcome.contents = std::move(contents);
    } catch (const CArchiveException& e) {
        outcome.cause = e.m_cause;
        outcome.what = e.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FlatOutcome flat = readFlat(data, size);
    std::unique_ptr<CMapWordToOb> pMap;
    {
        CMemFile file(std::vector<BYTE>(data, data + size));
        nLiveBytes = nPeakBytes = 0;
        bCounting = true;
        try {
            pMap = loadTable(file);
        } catch (const CArchiveException& e) {
            if (flat.contents || flat.cause != e.m_cause || flat.what != e.what()) {
                std::fprintf(stderr, "archive: %d %s; flat: %d %s\n", e.m_cause, e.what(), flat.cause,
                             flat.what.c_str());
                finding("the flat reading and the archive disagree on a refusal");
            }
            switch (e.m_cause) {
            case CArchiveException::generic:
            case CArchiveException::endOfFile:
            case CArchiveException::badIndex:
            case CArchiveException::badClass:
            case CArchiveException::badSchema:
                break;
            default:
                finding("a load failed with a cause no file can give");
            }
        }
        bCounting = false;
        if (nPeakBytes > memoryBound(size)) {
            std::fprintf(stderr, "%lld bytes held for a file of %zu\n", nPeakBytes, size);
            finding("the load held more memory than the file can back");
        }
        if (pMap && file.GetPosition() > size)
            finding("the load left the position past the end of the file");
    }
    if (!pMap)
        return 0;

    const Contents contents = contentsOf(*pMap);
    if (!flat.contents || *flat.contents != contents)
        finding("the flat reading refused, or read other contents than, a table that loads");

    CMemFile stored;
    storeTable(stored, *pMap);
    if (stored.GetBytes().size() != storedSize(contents))
        finding("a loaded table stored into a layout of the wrong size");

    CMemFile again(stored.GetBytes());
    const std::unique_ptr<CMapWordToOb> pAgain = loadTable(again);
    if (contentsOf(*pAgain) != contents)
        finding("a stored table loaded back to other contents");
    return 0;
}
