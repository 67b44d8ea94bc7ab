/*
 * Pins down what CMapWordToOb promises about order, ownership and size. A key goes to one of
 * seventeen buckets, a new key in front of its bucket's chain and a replaced one where it was, and
 * a walk takes the buckets from 0 to 16. The table owns the records given to SetAt, which is shown
 * with Tracked records that count their deaths. walk and textOf read a table back through its
 * lookups and positions, so expected results are plain lists of keys and texts.
 */
#include "table/word_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "table/messages.h"

namespace {

// A record that counts its own destruction, to show what the table frees.
struct Tracked : CObject {
    // The table holds records as CObject; the overriding destructor makes the count rise all the
    // same.
    explicit Tracked(int& counter) : deaths(counter) {}
    ~Tracked() override { ++deaths; }
    int& deaths;
};

std::unique_ptr<CMessages> record(const char* text)
{
    auto p = std::make_unique<CMessages>();
    p->messageText = text;
    return p;
}

std::vector<WORD> walk(const CMapWordToOb& map)
{
    std::vector<WORD> keys;
    // GetNextAssoc moves pos on itself and leaves it null after the last entry, so the loop has no
    // step of its own; an empty table starts at null and gives no keys.
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        WORD key = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

std::string textOf(const CMapWordToOb& map, WORD key)
{
    const CMessages* p = LookupMessage(map, key);
    return p ? p->messageText : "<absent>";
}

}  // namespace

TEST(WordMap, EmptyTableHasNothingToWalkOrFind)
{
    CMapWordToOb map;
    CObject* value = nullptr;
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_FALSE(map.Lookup(0x0000, value));
    EXPECT_FALSE(map.Lookup(0xFFFF, value));
}

TEST(WordMap, BucketIsKeyShiftedRightByFourModuloSeventeen)
{
    CMapWordToOb map;
    // 0x0110 shifted is 17 and wraps to bucket 0; 0x0400 shifted is 64, and 64 - 3 * 17 is 13;
    // 0xFFFF shifted is 4095, and 4095 - 240 * 17 is 15.
    const std::pair<WORD, WORD> cases[] = {
        {0x0000, 0}, {0x000F, 0}, {0x0010, 1}, {0x001F, 1}, {0x0100, 16},
        {0x0110, 0}, {0x0200, 15}, {0x0400, 13}, {0xFFFF, 15},
    };
    for (auto [key, bucket] : cases)
        EXPECT_EQ(map.BucketOf(key), bucket) << std::hex << key;
}

TEST(WordMap, WalkGoesBucketByBucketNewestFirst)
{
    CMapWordToOb map;
    for (WORD key : {0x0000, 0x0001, 0x0010, 0x0110})
        map.SetAt(key, record("WM_X"));
    // 0x0000, 0x0001 and 0x0110 share bucket 0 and come out in reverse order of insertion; 0x0010
    // is alone in bucket 1.
    EXPECT_EQ(walk(map), (std::vector<WORD>{0x0110, 0x0001, 0x0000, 0x0010}));
}

TEST(WordMap, AscendingInsertionDoesNotWalkAscending)
{
    CMapWordToOb map;
    // Eighteen keys 0x10 apart fill buckets 0 to 16 once, and the last wraps round to bucket 0.
    for (WORD key = 0; key < 0x0120; key += 0x10)
        map.SetAt(key, record("WM_X"));
    const std::vector<WORD> keys = walk(map);
    ASSERT_EQ(keys.size(), 18u);
    EXPECT_EQ(keys.front(), 0x0110);  // bucket 0, inserted after 0x0000
    EXPECT_EQ(keys[1], 0x0000);
    EXPECT_EQ(keys.back(), 0x0100);   // bucket 16
}

TEST(WordMap, ExtremeKeysAreOrdinary)
{
    CMapWordToOb map;
    map.SetAt(0xFFFF, record("WM_LAST"));
    map.SetAt(0x0000, record("WM_NULL"));
    EXPECT_EQ(textOf(map, 0x0000), "WM_NULL");
    EXPECT_EQ(textOf(map, 0xFFFF), "WM_LAST");
    EXPECT_EQ(walk(map), (std::vector<WORD>{0x0000, 0xFFFF}));
}

TEST(WordMap, LookupMissesAbsentKeyInSharedBucket)
{
    CMapWordToOb map;
    map.SetAt(0x0001, record("WM_CREATE"));
    map.SetAt(0x0110, record("WM_X"));
    CObject* value = nullptr;
    // Both absent keys fall in bucket 0 beside the two present ones, so the lookup has to compare
    // whole keys.
    EXPECT_FALSE(map.Lookup(0x0002, value));
    EXPECT_FALSE(map.Lookup(0x0000, value));
    EXPECT_EQ(textOf(map, 0x0110), "WM_X");
}

TEST(WordMap, ReplacingKeepsPlaceAndCountAndFreesTheOldRecord)
{
    CMapWordToOb map;
    int deaths = 0;
    map.SetAt(0x0000, std::make_unique<Tracked>(deaths));
    map.SetAt(0x0001, record("WM_CREATE"));
    map.SetAt(0x0000, record("WM_NULL"));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(map.GetCount(), 2);
    // 0x0000 stays behind the newer 0x0001; taken out and put in afresh it would lead the chain.
    EXPECT_EQ(walk(map), (std::vector<WORD>{0x0001, 0x0000}));
    EXPECT_EQ(textOf(map, 0x0000), "WM_NULL");
}

TEST(WordMap, DestructionAndRemoveAllFreeEveryRecord)
{
    int deaths = 0;
    {
        CMapWordToOb map;
        for (WORD key : {0x0000, 0x0110, 0x0400})
            map.SetAt(key, std::make_unique<Tracked>(deaths));
        map.RemoveAll();
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.GetStartPosition(), nullptr);
        map.SetAt(0x0005, std::make_unique<Tracked>(deaths));  // usable again
        EXPECT_EQ(map.GetCount(), 1);
    }
    EXPECT_EQ(deaths, 4);
}

TEST(WordMap, FullTableRefusesNewKeysButStillReplaces)
{
    CMapWordToOb map;
    for (int key = 0; key < CMapWordToOb::nMaxCount; ++key)
        map.SetAt(static_cast<WORD>(key), record("WM_X"));
    ASSERT_EQ(map.GetCount(), 32767);

    int deaths = 0;
    // The keys 0 to 0x7FFE are in, 32,767 of them, and 0xFFFF would be one more. The count and the
    // lookup after the throw show that the refused insert left nothing behind.
    EXPECT_THROW(map.SetAt(0xFFFF, std::make_unique<Tracked>(deaths)), std::length_error);
    EXPECT_EQ(deaths, 1);  // the refused record is not leaked
    EXPECT_EQ(map.GetCount(), 32767);
    CObject* value = nullptr;
    EXPECT_FALSE(map.Lookup(0xFFFF, value));

    map.SetAt(0x0005, record("WM_SIZE"));
    EXPECT_EQ(textOf(map, 0x0005), "WM_SIZE");
    EXPECT_EQ(walk(map).size(), 32767u);
}

// The chains as a plain model: seventeen lists, a new key in front of its
// bucket's, a replaced key where it was. The table's index must never change
// what the chains give.
TEST(WordMap, WalkMatchesTheChainsAfterAnyMixOfInsertsAndReplacements)
{
    std::mt19937 random(17);
    // With 40 keys nearly every step is a replacement, with 0x10000 nearly every step is an
    // insertion; 5000 steps stay well under the table's limit.
    for (const int keySpace : {40, 600, 0x10000}) {
        CMapWordToOb map;
        std::vector<std::vector<WORD>> buckets(17);
        std::map<WORD, std::string> texts;
        for (int n = 0; n < 5000; ++n) {
            const auto key = static_cast<WORD>(random() % keySpace);
            const std::string text = "WM_" + std::to_string(n);
            // The model has to ask whether the key is new before texts takes it; afterwards every
            // key would look present and no chain would grow.
            if (texts.count(key) == 0) {
                auto& chain = buckets[(key >> 4) % 17];
                chain.insert(chain.begin(), key);
            }
            texts[key] = text;
            map.SetAt(key, record(text.c_str()));
        }
        std::vector<WORD> expected;
        for (const auto& chain : buckets)
            expected.insert(expected.end(), chain.begin(), chain.end());
        EXPECT_EQ(walk(map), expected) << keySpace;
        ASSERT_EQ(map.GetCount(), static_cast<int>(texts.size()));
        for (const auto& [key, text] : texts)
            EXPECT_EQ(textOf(map, key), text);
    }
}

TEST(WordMap, LookupOfAbsentKeysNearAndFarFromPresentOnes)
{
    CMapWordToOb map;
    // The absent 0x0215 shares bucket 16 with this key: 0x21 is 33, and 33 - 17 is 16.
    map.SetAt(0x0105, record("WM_A"));
    map.SetAt(0x0400, record("WM_USER"));
    CObject* value = nullptr;
    // The same 256 keys as a present one, another key of its bucket, keys of
    // ranges no key has touched, both ends of the key space.
    for (WORD key : {0x0104, 0x0106, 0x01FF, 0x0100, 0x0215, 0x0000, 0x00FF, 0x0401, 0x8000, 0xFFFF})
        EXPECT_FALSE(map.Lookup(key, value)) << std::hex << key;
    EXPECT_EQ(textOf(map, 0x0105), "WM_A");
    EXPECT_EQ(textOf(map, 0x0400), "WM_USER");
}

TEST(WordMap, SettingTheRecordAKeyAlreadyHasKeepsIt)
{
    CMapWordToOb map;
    int deaths = 0;
    map.SetAt(0x0005, std::make_unique<Tracked>(deaths));
    CObject* held = nullptr;
    ASSERT_TRUE(map.Lookup(0x0005, held));
    // For a moment two owners hold one pointer. SetAt must notice that old and new are the same
    // record: deleting the old one would leave the table with a dead pointer.
    map.SetAt(0x0005, std::unique_ptr<CObject>(held));  // the table's own record again
    EXPECT_EQ(deaths, 0);
    CObject* again = nullptr;
    ASSERT_TRUE(map.Lookup(0x0005, again));
    EXPECT_EQ(again, held);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(WordMap, RemoveAllForgetsEveryKeyAndTheTableFillsAgainLikeANewOne)
{
    int deaths = 0;
    CMapWordToOb map;
    // The largest key is 2999 * 21 = 62,979, which fits a WORD, so the 3000 keys are all different
    // and none replaces another.
    for (int key = 0; key < 3000; ++key)
        map.SetAt(static_cast<WORD>(key * 21), std::make_unique<Tracked>(deaths));
    map.RemoveAll();
    EXPECT_EQ(deaths, 3000);
    CObject* value = nullptr;
    for (int key = 0; key < 3000; ++key)
        ASSERT_FALSE(map.Lookup(static_cast<WORD>(key * 21), value)) << key;

    CMapWordToOb fresh;
    for (WORD key : {0x0110, 0x0000, 0x0001, 0x0010, 0xFFFF}) {
        map.SetAt(key, record("WM_X"));
        fresh.SetAt(key, record("WM_X"));
    }
    EXPECT_EQ(walk(map), walk(fresh));
    EXPECT_EQ(map.GetCount(), 5);
    EXPECT_EQ(deaths, 3000);  // the records of the refill are not the tracked ones
}

TEST(WordMap, FullTableOverTheWholeKeySpaceStillWalksAndFindsEveryKey)
{
    // Every other number: keys in all 256 ranges of the index, chains of
    // nearly 2,000 nodes.
    CMapWordToOb map;
    for (int i = 0; i < CMapWordToOb::nMaxCount; ++i)
        map.SetAt(static_cast<WORD>(i * 2), record("WM_X"));
    EXPECT_THROW(map.SetAt(0x0001, record("WM_ODD")), std::length_error);
    map.SetAt(0xFFFC, record("WM_LAST"));  // a replacement still goes in
    EXPECT_EQ(map.GetCount(), CMapWordToOb::nMaxCount);
    CObject* value = nullptr;
    EXPECT_FALSE(map.Lookup(0x0001, value));
    EXPECT_FALSE(map.Lookup(0xFFFE, value));  // 2 * 32,767: one past the last
    EXPECT_EQ(textOf(map, 0xFFFC), "WM_LAST");
    const std::vector<WORD> keys = walk(map);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(CMapWordToOb::nMaxCount));
    // 0xFF0E shifted is 4080, which is 240 * 17; the next multiple, 4097, is beyond the largest
    // shifted key, 4095.
    EXPECT_EQ(keys.front(), 0xFF0E);  // bucket 0's newest: the largest even key of it
}
