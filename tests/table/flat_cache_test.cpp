// The command line's flat reading of the cache against the table's load: the
// same files refused with the same cause and words, the same contents read.
#include "table/flat_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/table/temp_files.h"

namespace {

using Contents = test_support::TableContents;

// The result of one reading: contents on success, or cause and words on refusal. Contents left
// empty mean refusal; an empty table is a present but empty map. The defaulted comparison covers
// all three fields, so two refusals match only if their words match too.
struct Outcome {
    std::optional<Contents> contents;
    int cause = 0;
    std::string what;
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o)
{
    return o.contents ? std::to_string(o.contents->size()) + " entries" : std::to_string(o.cause) + " " + o.what;
}

// The reference reading, through the archive. Only CArchiveException becomes an outcome; another
// exception type ends the test as a failure.
Outcome byArchive(const std::vector<BYTE>& bytes)
{
    Outcome o;
    try {
        CMemFile file(bytes);
        const std::unique_ptr<CMapWordToOb> map = loadTable(file);
        o.contents = test_support::contentsOf(*map);
    } catch (const CArchiveException& e) {
        o.cause = e.m_cause;
        o.what = e.what();
    }
    return o;
}

// The reading under test, brought into the same form as byArchive's. The contents are assigned
// only after the whole table is read, so a refusal never leaves a partial result.
Outcome flat(const std::vector<BYTE>& bytes)
{
    Outcome o;
    try {
        Contents c;
        // The map would silently drop a repeated number, so the emplace result is checked here.
        for (const MessageView& m :
             readFlatTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            EXPECT_TRUE(c.emplace(m.id, std::string(m.name)).second) << "a number given twice";
        o.contents = c;
    } catch (const CArchiveException& e) {
        o.cause = e.m_cause;
        o.what = e.what();
    }
    return o;
}

// Builds the bytes of a valid cache with the real store code, so the cut and changed-byte test
// starts from a file the program itself would write.
std::vector<BYTE> stored(const Contents& contents)
{
    CMapWordToOb map;
    for (const auto& [id, text] : contents) {
        auto record = std::make_unique<CMessages>();
        record->messageText = text;
        map.SetAt(id, std::move(record));
    }
    CMemFile file;
    storeTable(file, map);
    return file.GetBytes();
}

void expectSame(const std::vector<BYTE>& bytes, const std::string& what)
{
    const Outcome a = byArchive(bytes);
    const Outcome f = flat(bytes);
    EXPECT_EQ(f, a) << what << ": flat " << describe(f) << ", archive " << describe(a);
}

TEST(FlatCache, EveryCutAndEveryChangedByteOfACacheAsTheArchiveReadsThem)
{
    // 300 does not fit in one length byte, so the long name brings the longer form of a text
    // length into the cuts and changes.
    const std::vector<BYTE> good =
        stored({{0x0005, "WM_SIZE"}, {0x0001, "WM_CREATE"}, {0x0400, "WM_USER"}, {0x0012, std::string(300, 'L')}});
    // The bound is inclusive: cut 0 is an empty file and the last one is the whole file.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        expectSame(std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
                   "cut at " + std::to_string(cut));
    // One byte changes at a time, from a fresh copy. The values sit at both ends of the byte range
    // and around its high bit, which in a tag's upper byte marks a class reference.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (const BYTE value : {0x00, 0x01, 0x02, 0x03, 0x05, 0x7F, 0x80, 0x81, 0x82, 0xFE, 0xFF}) {
            std::vector<BYTE> changed = good;
            changed[at] = value;
            expectSame(changed, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    expectSame(stored({}), "an empty table");
}

// Files our stores never write: a number twice, a record twice, a table in a
// table, more numbers than the table keeps, more classes than a stream numbers.
TEST(FlatCache, FilesNoStoreWritesAsTheArchiveReadsThem)
{
    // Low byte first: 0x8003 becomes 03 80.
    auto word = [](std::vector<BYTE>& b, unsigned w) {
        b.push_back(static_cast<BYTE>(w & 0xFF));
        b.push_back(static_cast<BYTE>(w >> 8));
    };
    // Starts a stream with the table's class and entry count. The class takes index 1 and the
    // table 2, so the next class is 3 and its first record 4; the tags below rely on this. The
    // count is written as given, and the caller must add that many entries.
    auto header = [&word](std::vector<BYTE>& b, unsigned count) {
        word(b, 0xFFFF);
        word(b, 0);
        word(b, 12);
        for (char c : std::string("CMapWordToOb"))
            b.push_back(static_cast<BYTE>(c));
        word(b, count);
    };
    // Introduces the record class by name. A later 0x8003 may refer to it only after this has been
    // written as the second class.
    auto messagesClass = [&word](std::vector<BYTE>& b) {
        word(b, 0xFFFF);
        word(b, 0);
        word(b, 9);
        for (char c : std::string("CMessages"))
            b.push_back(static_cast<BYTE>(c));
    };
    // Writes a one-byte length, enough for the short texts used here but not for long ones.
    auto text = [](std::vector<BYTE>& b, const std::string& t) {
        b.push_back(static_cast<BYTE>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };

    {  // a number twice: the later name stays, in the first one's place
        std::vector<BYTE> b;
        header(b, 3);
        word(b, 5);
        messagesClass(b);  // index 3, its record 4
        text(b, "WM_FIRST");
        word(b, 7);
        word(b, 0x8003);
        text(b, "WM_OTHER");
        word(b, 5);
        word(b, 0x8003);
        text(b, "WM_LATER");
        expectSame(b, "a number twice");
        const std::vector<MessageView> views =
            readFlatTable(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        // Three entries but two numbers, 5 and 7. The archive comparison ignores order, so the
        // place of number 5 is checked on the views.
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[0].name, "WM_LATER");
    }
    {  // a record twice, and a reference to what is not there
        // Index 4 is the first record, 2 the table itself and 9 nothing. With the class bit set, 2
        // names an object that is no class, 9 nothing and 1 the table's class; the last tag is
        // zero. The text follows each tag whether or not the tag calls for one, so the readers
        // must also agree on leftover bytes.
        for (unsigned tag : {0x0004u, 0x0002u, 0x0009u, 0x8002u, 0x8009u, 0x8001u, 0x0000u}) {
            std::vector<BYTE> b;
            header(b, 2);
            word(b, 5);
            messagesClass(b);
            text(b, "WM_A");
            word(b, 6);
            word(b, tag);
            text(b, "WM_B");
            expectSame(b, "tag " + std::to_string(tag));
        }
    }
    {  // every number: more than the table keeps
        std::vector<BYTE> b;
        header(b, 0xFFFF);
        word(b, 0);
        messagesClass(b);
        text(b, "WM_0");
        // With number 0 above, this gives 0 to 0xFFFE, exactly the 0xFFFF entries the header
        // promises.
        for (unsigned i = 1; i < 0xFFFF; ++i) {
            word(b, i);
            word(b, 0x8003);
            text(b, "WM_N");
        }
        expectSame(b, "every number");
    }
    {  // a new class record per entry, past what a stream can number
        std::vector<BYTE> b;
        header(b, 0x5000);
        // Each round introduces the class again and so uses two indices, one for the class and one
        // for the record. 0x5000 rounds need 40960, more than the 32767 that fit beside the class
        // bit.
        for (unsigned i = 0; i < 0x5000; ++i) {
            word(b, i);
            messagesClass(b);
            text(b, "");
        }
        expectSame(b, "classes past the limit");
    }
    {  // other classes and schemas, and the table as the first object's only class
        std::vector<BYTE> b;
        messagesClass(b);
        text(b, "WM_ALONE");
        expectSame(b, "a record where the table belongs");
        std::vector<BYTE> schema;
        // The header is spelled out because the helper always writes schema 0; the rest is a valid
        // empty table.
        word(schema, 0xFFFF);
        word(schema, 1);
        word(schema, 12);
        for (char c : std::string("CMapWordToOb"))
            schema.push_back(static_cast<BYTE>(c));
        word(schema, 0);
        expectSame(schema, "another schema");
        std::vector<BYTE> nested;
        header(nested, 1);
        word(nested, 1);
        // Refers to the table's own class where a record belongs; the zero after it is the inner
        // table's count.
        word(nested, 0x8001);
        word(nested, 0);
        expectSame(nested, "a table in the table");
        std::vector<BYTE> object;
        word(object, 0xFFFF);
        word(object, 0);
        word(object, 7);
        for (char c : std::string("CObject"))
            object.push_back(static_cast<BYTE>(c));
        expectSame(object, "CObject");
    }
}

TEST(FlatCache, TheFileAsLoadCacheOpensIt)
{
    // The names below are relative, so the work directory must stay alive, and current, until the
    // test ends.
    temp_files::WorkDir work("flat-cache");
    EXPECT_FALSE(readFlatCache("nosuch.jnk"));
    std::filesystem::create_directory("dir.jnk");
    EXPECT_FALSE(readFlatCache("dir.jnk"));
    ASSERT_EQ(::mkfifo("fifo.jnk", 0600), 0);
    EXPECT_FALSE(readFlatCache("fifo.jnk"));  // and never waits for a writer

    CMapWordToOb map;
    // Numbers step by 3 up to 8997, within a WORD, so a number never equals its position except at
    // 0 and a mix-up of the two shows.
    for (unsigned i = 0; i < 3000; ++i) {
        auto record = std::make_unique<CMessages>();
        record->messageText = "WM_M" + std::to_string(i);
        map.SetAt(static_cast<WORD>(i * 3), std::move(record));
    }
    storeCache(cacheFileName, map);
    const std::optional<FlatCache> cache = readFlatCache(cacheFileName);
    ASSERT_TRUE(cache);
    // The loop below goes only from the flat reading to the loaded table, so this count is what
    // catches missing entries.
    ASSERT_EQ(cache->messages.size(), 3000u);
    const std::unique_ptr<CMapWordToOb> loaded = loadCache(cacheFileName);
    for (const MessageView& m : cache->messages) {
        const CMessages* record = LookupMessage(*loaded, m.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(m.name, record->messageText);
    }

    // The new-class mark and half of the schema word. Unlike an absent file, which gives an empty
    // result, one that exists but breaks off must throw.
    temp_files::writeFile(cacheFileName, {0xFF, 0xFF, 0x00});
    try {
        readFlatCache(cacheFileName);
        ADD_FAILURE() << "a cut file read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

}  // namespace
