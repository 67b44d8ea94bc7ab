// The cache file's bytes, through the archive on memory files: what a store
// writes, what a load accepts, and how each broken file is refused.
#include "table/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/table/cache_fixtures.h"

using test_support::tableFromPairs;
using cache_fixtures::numberedTable;
using cache_fixtures::workedExample;
using test_support::walkOf;
using Entries = std::vector<std::pair<WORD, std::string>>;

namespace {

// Builds a file by hand, item by item, in the archive's encodings.
struct Bytes {
    std::vector<BYTE> v;

    Bytes& byte(BYTE b) { v.push_back(b); return *this; }
    // The low byte goes first, so 0x8003 becomes 03 80 in the file.
    Bytes& word(WORD w) { return byte(static_cast<BYTE>(w & 0xFF)).byte(static_cast<BYTE>(w >> 8)); }
    Bytes& raw(std::string_view s) { v.insert(v.end(), s.begin(), s.end()); return *this; }
    // The text must be shorter than 255 bytes, because a length byte of 0xFF announces the long
    // form. Tests that need that form spell it out as byte(0xFF).word(n).raw(s).
    Bytes& text(std::string_view s) { return byte(static_cast<BYTE>(s.size())).raw(s); }  // short form
    Bytes& newClass(std::string_view name, WORD schema = 0)
    {
        // A class record is the tag 0xFFFF, the schema, the length of the name and the name
        // without a terminator. For CMapWordToOb that makes 2 + 2 + 2 + 12 = 18 bytes, for
        // CMessages 15.
        return word(0xFFFF).word(schema).word(static_cast<WORD>(name.size())).raw(name);
    }
    // The count is written as given, whatever follows it, so a test can promise more records than
    // it supplies.
    Bytes& tableHead(WORD count) { return newClass("CMapWordToOb").word(count); }
    // Classes and objects share one numbering that starts at 1: the table's class is 1, the table
    // 2, the class introduced by the first such record 3 and that record itself 4.
    Bytes& firstRecord(WORD key, std::string_view s) { return word(key).newClass("CMessages").text(s); }
    // 0x8003 is the class-reference bit 0x8000 together with index 3, so a firstRecord has to come
    // earlier in the file. Without it index 3 is unassigned and the load ends in badIndex.
    Bytes& record(WORD key, std::string_view s) { return word(key).word(0x8003).text(s); }
};

void addRecord(CMapWordToOb& map, WORD key, std::string text)
{
    auto pRecord = std::make_unique<CMessages>();
    pRecord->messageText = std::move(text);
    // The map owns the record from here on.
    map.SetAt(key, std::move(pRecord));
}

std::vector<BYTE> stored(CMapWordToOb& table)
{
    CMemFile file;
    storeTable(file, table);
    return file.GetBytes();
}

std::unique_ptr<CMapWordToOb> loaded(std::vector<BYTE> bytes)
{
    // The memory file ends with this call while the table lives on, so a loaded table must not
    // depend on its file.
    CMemFile file(std::move(bytes));
    return loadTable(file);
}

// The cause an action fails with; -1 when it does not fail.
template <class Exception = CArchiveException>
int failureCause(const std::function<void()>& action)
{
    // Only the named exception type is caught. Any other one passes through to gtest, which fails
    // the test, so a matching result vouches for the type as well as the cause.
    try {
        action();
    } catch (const Exception& e) {
        EXPECT_STRNE(e.what(), "") << "the window shows what() to the user";
        return e.m_cause;
    }
    return -1;
}

int loadFailure(std::vector<BYTE> bytes)
{
    // The action moves bytes away and so can run just once, which is what failureCause does.
    return failureCause([&] { loaded(std::move(bytes)); });
}

std::vector<BYTE> withBytesAt(std::vector<BYTE> bytes, std::size_t offset, std::vector<BYTE> patch)
{
    // The patch overwrites bytes and does not lengthen the file, so offset plus the patch's size
    // must stay within it. The vector comes in by value, which leaves the caller's example
    // unchanged.
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// Hands every call on to a memory file and keeps the largest transfer asked for
// (and the smallest read).
class CountingFile : public CFile {
public:
    explicit CountingFile(std::vector<BYTE> bytes = {}) : m_file(std::move(bytes)) {}
    std::size_t Read(void* p, std::size_t n) override
    {
        // The size asked for is what counts, not the size delivered, so a short read at the end of
        // the file does not lower minRead.
        maxRead = std::max(maxRead, n);
        minRead = std::min(minRead, n);
        ++reads;
        return m_file.Read(p, n);
    }
    void Write(const void* p, std::size_t n) override
    {
        maxWrite = std::max(maxWrite, n);
        ++writes;
        m_file.Write(p, n);
    }
    std::uint64_t Seek(std::int64_t off, SeekPosition from) override { return m_file.Seek(off, from); }
    std::uint64_t GetPosition() const override { return m_file.GetPosition(); }
    void Flush() override { m_file.Flush(); }
    void Close() override { m_file.Close(); }

    CMemFile m_file;
    // minRead starts at the largest value so that the first read replaces it.
    std::size_t maxRead = 0, maxWrite = 0, minRead = SIZE_MAX;
    int reads = 0, writes = 0;
};

}  // namespace

// ---- What a store writes

TEST(CacheFormat, WorkedExampleIsStoredAsItsFiftyNineBytes)
{
    auto pMap = tableFromPairs({{0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}});
    CMemFile file;
    storeTable(file, *pMap);
    // The 59 bytes are 20 for the table head, 17 for the first key and class record, 4 for the
    // second key and class reference, 2 length bytes and 16 letters.
    EXPECT_EQ(file.GetBytes(), workedExample);
    EXPECT_EQ(file.GetFlushCount(), 1) << "the store ends by committing the file";
}

TEST(CacheFormat, EmptyTableIsTwentyBytesAndLoadsEmpty)
{
    CMapWordToOb empty;
    const std::vector<BYTE> bytes = stored(empty);
    // A class record of 18 bytes and a count of 2 are all there is: CMessages is not introduced
    // until a record needs it.
    EXPECT_EQ(bytes, Bytes{}.tableHead(0).v);
    EXPECT_EQ(bytes.size(), 20u);
    auto pMap = loaded(bytes);
    EXPECT_EQ(pMap->GetCount(), 0);
    EXPECT_EQ(pMap->GetStartPosition(), nullptr);
}

TEST(CacheFormat, TextLengthTakesOneByteBelow255AndThreeFrom255On)
{
    struct Case {
        std::size_t length;
        std::vector<BYTE> lengthBytes;
    };
    // 254 is the last length that fits the single byte, as 0xFF itself is the mark of the long
    // form. 255 therefore takes the mark and a WORD, FF FF 00, and 32765, which is 0x7FFD, takes
    // FF FD 7F.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {256, {0xFF, 0x00, 0x01}},
        {32765, {0xFF, 0xFD, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'W');
        auto pMap = tableFromPairs({{0x0005, text}});
        const std::vector<BYTE> bytes = stored(*pMap);
        // 33 + 5 already includes a length of one byte, so just the extra bytes of the long form
        // are added: 0 up to 254, 2 from 255 on.
        ASSERT_EQ(bytes.size(), 33 + 5 + c.length + c.lengthBytes.size() - 1);
        // The length starts at offset 37, after the table head (20), the key (2) and the CMessages
        // class record (15).
        EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 37, bytes.begin() + 37 + static_cast<long>(c.lengthBytes.size())),
                  c.lengthBytes);
        EXPECT_EQ(walkOf(*loaded(bytes)), (Entries{{0x0005, text}}));
    }
}

TEST(CacheFormat, SizeIsThirtyThreePlusFivePerRecordPlusTexts)
{
    auto pMap = numberedTable(300);
    std::size_t nTexts = 0;
    for (const auto& entry : walkOf(*pMap))
        nTexts += entry.second.size();
    // A record costs 5 bytes besides its text: key 2, class reference 2, length 1. The 33 are the
    // 20 of the head and the 13 by which the first record's class record (15) exceeds a reference
    // (2). The sum holds as long as no text reaches 255 bytes.
    EXPECT_EQ(stored(*pMap).size(), 33 + 5 * 300 + nTexts);
}

TEST(CacheFormat, TextLongerThan32765IsRefusedAndNothingReachesTheFile)
{
    auto pMap = tableFromPairs({{0x0005, std::string(32766, 'W')}});
    CMemFile file;
    EXPECT_EQ(failureCause([&] { storeTable(file, *pMap); }), CArchiveException::generic);
    // The 37 bytes ahead of the text would fit in the archive's buffer of 512, so this also
    // demands that a failing store does not flush what it has gathered.
    EXPECT_TRUE(file.GetBytes().empty());
}

TEST(CacheFormat, OnlyMessageRecordsAreStored)
{
    // What a load refuses is not written either.
    auto pNested = tableFromPairs({{0x0001, "WM_CREATE"}});
    // One table holds another table as a value and the other holds a null pointer. Both have a
    // proper record besides, so the refusal has to come from the one bad value.
    pNested->SetAt(0x0002, std::make_unique<CMapWordToOb>());
    auto pNull = tableFromPairs({{0x0001, "WM_CREATE"}});
    pNull->SetAt(0x0003, nullptr);
    for (CMapWordToOb* pMap : {pNested.get(), pNull.get()}) {
        CMemFile file;
        EXPECT_EQ(failureCause([&] { storeTable(file, *pMap); }), CArchiveException::generic);
        EXPECT_TRUE(file.GetBytes().empty());
    }
}

TEST(CacheFormat, AnObjectIsWrittenOnceAtMost)
{
    CMessages record;
    CMemFile file;
    // The archive is declared after the record and the file, so it is destroyed before them.
    CArchive ar(file, CArchive::store);
    ar << &record;
    EXPECT_EQ(failureCause([&] { ar << &record; }), CArchiveException::generic)
        << "a reference was written, which no load accepts";
}

TEST(CacheFormat, ThirtyTwoThousandSevenHundredSixtyTwoRecordsAreTheMost)
{
    auto pLargest = numberedTable(32762);
    const std::vector<BYTE> bytes = stored(*pLargest);
    // With 32762 records the last one has index 3 + 32762 = 32765, or 0x7FFD. One more record is
    // refused by the store, although a load still takes files that go slightly further, as the
    // tests on the last index show.
    EXPECT_EQ(walkOf(*loaded(bytes)).size(), 32762u);

    auto pTooLarge = numberedTable(32763);
    CMemFile file;
    EXPECT_EQ(failureCause([&] { storeTable(file, *pTooLarge); }), CArchiveException::badIndex);
}

TEST(CacheFormat, FullDiskFailsTheStore)
{
    auto pMap = numberedTable(1000);
    CMemFile file;
    // A thousand records need at least 33 + 5 * 1000 = 5033 bytes even without texts, so the limit
    // of 3000 is bound to be hit. The file's own exception must come through, not one of the
    // archive's.
    file.FailWritesBeyond(3000);
    EXPECT_EQ(failureCause<CFileException>([&] { storeTable(file, *pMap); }), CFileException::diskFull);
}

// ---- What a load gives

TEST(CacheLoad, WorkedExampleWalksEachBucketInReverseOfTheFile)
{
    EXPECT_EQ(walkOf(*loaded(workedExample)), (Entries{{0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}}));
}

TEST(CacheLoad, StoredTableLoadsWithEveryNumberAndText)
{
    auto pMap = numberedTable(2000);
    // This adds the highest key and an empty text to the numbered records.
    addRecord(*pMap, 0xFFFF, "");
    auto pLoaded = loaded(stored(*pMap));
    auto original = walkOf(*pMap);
    auto back = walkOf(*pLoaded);
    // Loading can turn round the order within a bucket, so both walks are sorted before they are
    // compared.
    std::sort(original.begin(), original.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, original);
}

TEST(CacheLoad, DuplicateNumberKeepsTheRecordReadLast)
{
    const auto bytes = Bytes{}.tableHead(3).firstRecord(0x0005, "WM_FIRST").record(0x0006, "WM_OTHER")
                           .record(0x0005, "WM_LAST").v;
    // The second 0x0005 replaces the value in the entry already there. The entry keeps its place
    // behind 0x0006, which was read after it was made.
    EXPECT_EQ(walkOf(*loaded(bytes)), (Entries{{0x0006, "WM_OTHER"}, {0x0005, "WM_LAST"}}));
}

TEST(CacheLoad, BytesAfterTheTableAreLeftUnreadAtTheClose)
{
    // Small and larger than the buffer, with junk that would be misread if used.
    auto pBig = numberedTable(400);
    const std::vector<BYTE> tables[] = {workedExample, stored(*pBig)};
    for (const std::vector<BYTE>& table : tables) {
        SCOPED_TRACE(table.size());
        std::vector<BYTE> bytes = table;
        // A class tag, a length or a count read from these bytes would be 0xFF or 0xFFFF, so a
        // load that used them would not give the same table.
        bytes.insert(bytes.end(), 1000, 0xFF);
        CMemFile file(bytes);
        auto pMap = loadTable(file);
        EXPECT_EQ(walkOf(*pMap), walkOf(*loaded(table)));
        // The load reads ahead by up to 512 bytes and has to step back over what it did not use:
        // for the worked example a first read of 512 leaves 453 bytes to return.
        EXPECT_EQ(file.GetPosition(), table.size());
    }
}

TEST(CacheLoad, EveryTransferGoesThroughTheBufferOf512)
{
    auto pMap = numberedTable(600);
    // The longest text a store accepts is far larger than the buffer, so a shortcut that passed
    // long texts straight to the file would show up as a transfer above 512.
    addRecord(*pMap, 0x8000, std::string(32765, 'L'));

    CountingFile out;
    storeTable(out, *pMap);
    EXPECT_EQ(out.maxWrite, 512u);
    // The file has at least 33 + 5 * 601 + 32765 = 35803 bytes, which takes 70 transfers of 512 or
    // less.
    EXPECT_GT(out.writes, 64);

    CountingFile in(out.m_file.GetBytes());
    auto pLoaded = loadTable(in);
    EXPECT_EQ(pLoaded->GetCount(), pMap->GetCount());
    EXPECT_EQ(in.maxRead, 512u);
    EXPECT_GT(in.reads, 64);
}

TEST(CacheLoad, EachRefillAsksForTheRestOfTheBuffer)
{
    // An item needs at most two bytes more than the buffer holds when it runs
    // dry, so a refill that asks for all the room left asks for 510 bytes or
    // more; one that asked only for what the item lacks would ask for one or two.
    auto pMap = numberedTable(600);
    // The first text spans more than one buffer, and the second has the shortest length that takes
    // three bytes, so refills can fall inside both kinds of item.
    addRecord(*pMap, 0x8000, std::string(700, 'L'));
    addRecord(*pMap, 0x8001, std::string(255, 'M'));
    CountingFile in(stored(*pMap));
    auto pLoaded = loadTable(in);
    EXPECT_EQ(pLoaded->GetCount(), pMap->GetCount());
    EXPECT_GT(in.reads, 20);
    EXPECT_GE(in.minRead, 510u);
    EXPECT_EQ(in.maxRead, 512u);
}

// ---- How broken files are refused

TEST(CacheLoad, EveryCutOfTheWorkedExampleEndsTooSoon)
{
    // n runs from the empty file to the file without its last byte. The empty file too counts as
    // ended too soon, not as an empty table.
    for (std::size_t n = 0; n < workedExample.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(loadFailure({workedExample.begin(), workedExample.begin() + static_cast<long>(n)}),
                  CArchiveException::endOfFile);
    }
}

TEST(CacheLoad, BrokenFilesFailWithTheirCause)
{
    constexpr int endOfFile = CArchiveException::endOfFile;
    constexpr int badIndex = CArchiveException::badIndex;
    constexpr int badClass = CArchiveException::badClass;
    constexpr int badSchema = CArchiveException::badSchema;
    // This cause stands for items that can be decoded but that a cache may not hold: a null
    // object, a reference to an object, a nested table or a text that is too long.
    constexpr int unreadable = CArchiveException::generic;
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    };
    // The patched offsets follow from the layout: 0x02 is the first schema, 0x06 the first letter
    // of CMapWordToOb, 0x18 the record's schema and 0x1D the M of CMessages. In the files built by
    // hand, indices 1 and 2 are the table's class and the table, 3 is CMessages and 4 the first
    // record. After a bare tableHead, 0x0002 thus names a real object and is unreadable, while
    // 0x0001 names a class and 0x0003 nothing, both badIndex.
    const Case cases[] = {
        {"a letter of CMessages altered", withBytesAt(workedExample, 0x1D, {'m'}), badClass},
        {"a letter of CMapWordToOb altered", withBytesAt(workedExample, 0x06, {'c'}), badClass},
        {"a class nobody knows", Bytes{}.newClass("CObject").v, badClass},
        {"first schema 01 00", withBytesAt(workedExample, 0x02, {0x01, 0x00}), badSchema},
        {"record schema 01 00", withBytesAt(workedExample, 0x18, {0x01, 0x00}), badSchema},
        {"a class name of 64 bytes", Bytes{}.newClass(std::string(64, 'C')).v, badClass},
        {"a class name of 63 bytes is read, then unknown", Bytes{}.newClass(std::string(63, 'C')).v, badClass},
        {"an unknown class name with schema 1: the name is judged first", Bytes{}.newClass("CObArray", 1).v, badClass},
        {"a record class misspelt with schema 1",
         Bytes{}.tableHead(1).word(0x0001).newClass("CMessage", 1).text("WM_X").v, badClass},
        {"first object a message record", Bytes{}.newClass("CMessages").text("WM_NULL").v, badClass},
        {"first object a message record, bytes after it",
         Bytes{}.newClass("CMessages").text("WM_NULL").word(0x0002).v, badClass},
        // A first object is read whole before its class is judged: cut short, it ends too soon.
        {"first object a message record that ends after its class record", Bytes{}.newClass("CMessages").v, endOfFile},
        {"first object a message record cut short in its text",
         Bytes{}.newClass("CMessages").byte(7).raw("WM_").v, endOfFile},
        {"first object of an unintroduced class", Bytes{}.word(0x8003).v, badIndex},
        {"first object a reference", Bytes{}.word(0x0001).v, badIndex},
        {"first object the null object", Bytes{}.word(0x0000).v, unreadable},
        {"a value that refers to the table", Bytes{}.tableHead(1).word(0x0001).word(0x0002).v, unreadable},
        {"a value that refers to a record read before",
         Bytes{}.tableHead(2).firstRecord(0x0001, "WM_CREATE").word(0x0000).word(0x0004).v, unreadable},
        {"a value that refers to a class", Bytes{}.tableHead(1).word(0x0001).word(0x0001).v, badIndex},
        {"a value that refers to an unassigned index", Bytes{}.tableHead(1).word(0x0001).word(0x0003).v, badIndex},
        {"a class reference to the table object", Bytes{}.tableHead(1).word(0x0001).word(0x8002).v, badIndex},
        {"a class reference to index 0", Bytes{}.tableHead(1).word(0x0001).word(0x8000).v, badIndex},
        {"a class reference to an unassigned index",
         Bytes{}.tableHead(2).firstRecord(0x0001, "WM_CREATE").word(0x0000).word(0x8005).v, badIndex},
        {"a null value", Bytes{}.tableHead(1).word(0x0001).word(0x0000).v, unreadable},
        {"a table inside the table", Bytes{}.tableHead(1).word(0x0001).word(0x8001).word(0).v, unreadable},
        {"a table of a new class record inside the table",
         Bytes{}.tableHead(1).word(0x0001).newClass("CMapWordToOb").word(0).v, unreadable},
        {"a text of length 32,766",
         Bytes{}.tableHead(1).word(0x0001).newClass("CMessages").byte(0xFF).word(32766).raw(std::string(32766, 'W')).v,
         unreadable},
        {"a text of length 0xFFFF", Bytes{}.tableHead(1).word(0x0001).newClass("CMessages").byte(0xFF).word(0xFFFF).v,
         unreadable},
        {"a count the file does not hold", Bytes{}.tableHead(0xFFFF).firstRecord(0x0001, "WM_CREATE").v, endOfFile},
        {"a text the file does not hold",
         Bytes{}.tableHead(1).word(0x0001).newClass("CMessages").byte(0xFF).word(32765).raw("WM_").v, endOfFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadFailure(c.bytes), c.cause) << c.what;
}

TEST(CacheLoad, NewClassPastTheLastIndexIsBadIndex)
{
    // Records take the indices 4 to 0x7FFE, so the next index is 0x7FFF: a new
    // class record now is refused, where a record of the known class still loads.
    const WORD nRecords = 0x7FFE - 4 + 1;
    Bytes file;
    file.tableHead(nRecords + 1).firstRecord(0, "WM_0");
    for (WORD key = 1; key < nRecords; ++key)
        file.record(key, "WM_N");
    // Both endings start from a copy of the same file, so they differ just in how the last record
    // names its class.
    EXPECT_EQ(loaded(Bytes(file).record(nRecords, "WM_LAST").v)->GetCount(), nRecords + 1);
    EXPECT_EQ(loadFailure(Bytes(file).firstRecord(nRecords, "WM_LAST").v), CArchiveException::badIndex);
}

TEST(CacheLoad, NewClassAtTheLastIndexLoads)
{
    // One record fewer than above: the next index is exactly 0x7FFE when the
    // last record brings its class record again, and that is still allowed.
    const WORD nRecords = 0x7FFE - 4;
    Bytes file;
    file.tableHead(nRecords + 1).firstRecord(0, "WM_0");
    for (WORD key = 1; key < nRecords; ++key)
        file.record(key, "WM_N");
    // The class record takes the index 0x7FFE, and the record that follows it still loads.
    file.firstRecord(nRecords, "WM_LAST");
    const auto pMap = loaded(file.v);
    EXPECT_EQ(pMap->GetCount(), nRecords + 1);
    CObject* pLast = nullptr;
    // The count alone would not show which record got in, so the one behind the repeated class
    // record is looked up by its key.
    ASSERT_TRUE(pMap->Lookup(nRecords, pLast));
    EXPECT_EQ(static_cast<CMessages*>(pLast)->messageText, "WM_LAST");
}

TEST(CacheLoad, MoreNumbersThanTheTableKeepsIsUnreadable)
{
    Bytes file;
    // The keys 0 to 32767 are all different, so no record replaces another. The cause is generic,
    // not badIndex, since all records after the first use the known class.
    file.tableHead(32768).firstRecord(0, "WM_0");
    for (unsigned key = 1; key < 32768; ++key)
        file.record(static_cast<WORD>(key), "WM_N");
    EXPECT_EQ(loadFailure(file.v), CArchiveException::generic);
}

TEST(ArchiveMode, StoringOnlyWritesAndLoadingOnlyReads)
{
    CMemFile file(workedExample);
    CArchive loading(file, CArchive::load);
    EXPECT_TRUE(loading.IsLoading());
    EXPECT_FALSE(loading.IsStoring());
    EXPECT_EQ(failureCause([&] { loading << WORD{1}; }), CArchiveException::readOnly);

    // Both archives work on the same file, so the refusals come from the archive's mode and not
    // from the file.
    CArchive storing(file, CArchive::store);
    EXPECT_TRUE(storing.IsStoring());
    WORD w = 0;
    EXPECT_EQ(failureCause([&] { storing >> w; }), CArchiveException::writeOnly);
}
