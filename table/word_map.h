// CMapWordToOb: the message table, a hash map from message number to record.
//
// Its layout is fixed rather than left to a library: 17 buckets chosen by
// (key >> 4) % 17, each chain newest first. That layout decides the walk order,
// and the walk order is the order of the cache file, so it must never change.
//
// The chains only give the order. Finding a key goes through an index by number
// beside them, so SetAt and Lookup take the same time however long the chains
// grow (a full table has chains of some 1,900 nodes).
#pragma once

#include <cstdint>
#include <memory>

#include "table/object.h"
#include "table/types.h"

// An iteration position; null once the walk has passed the last entry.
using POSITION = const void*;

class CMapWordToOb : public CObject {
public:
    struct CAssoc {
        CAssoc* pNext;
        WORD nHashValue;  // the bucket this node sits in
        WORD key;
        CObject* value;   // owned by the table
    };

    static constexpr WORD nHashSize = 17;
    static constexpr int nMaxCount = 32767;  // the largest value of the signed 16-bit count

    CMapWordToOb();
    ~CMapWordToOb() override;
    CMapWordToOb(const CMapWordToOb&) = delete;
    CMapWordToOb& operator=(const CMapWordToOb&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // Inserts the record under key, or replaces (and destroys) the record key had.
    // A new key when the table already holds nMaxCount entries throws
    // std::length_error and changes nothing; the record passed is destroyed.
    void SetAt(WORD key, std::unique_ptr<CObject> newValue);

    // True and the record (still owned by the table) when key is present.
    bool Lookup(WORD key, CObject*& rValue) const;

    // Null for an empty table, else a marker before the first entry.
    POSITION GetStartPosition() const;
    // The entry at rNextPosition, which must not be null; advances it.
    void GetNextAssoc(POSITION& rNextPosition, WORD& rKey, CObject*& rValue) const;

    // Destroys every entry, every record and the bucket array.
    void RemoveAll();

    WORD HashKey(WORD key) const { return static_cast<WORD>(key >> 4); }
    WORD BucketOf(WORD key) const { return static_cast<WORD>(HashKey(key) % m_nHashTableSize); }

    const CRuntimeClass* GetRuntimeClass() const override;
    void Serialize(CArchive& ar) override;
    static CObject* Construct(void* p);
    static CRuntimeClass classCMapWordToOb;

private:
    // Nodes live in blocks that never move, numbered from 1 in the order they
    // were made (entries are never removed one by one, so the numbers stay
    // dense). Block b holds the numbers 2^b to 2^(b+1) - 1: a small table
    // takes a few small blocks, a full one fifteen, none of them half empty.
    static constexpr int nBlocks = 15;  // numbers up to 32,767

    // The index: for every key, 0 or its node's number. As a table holds at
    // most 32,767 nodes, 16 bits name any of them, and pages of 256 keys are
    // made only when a key of theirs arrives: a real windows.h touches a
    // handful of pages, the whole key space costs 128 KiB.
    struct IndexPage {
        std::uint16_t node[256];
    };

    CAssoc* GetAssocAt(WORD key) const;
    CAssoc* AssocNumbered(unsigned n) const;

    std::unique_ptr<CAssoc*[]> m_pHashTable;  // absent until the first insertion
    WORD m_nHashTableSize = nHashSize;
    short m_nCount = 0;
    std::unique_ptr<CAssoc[]> m_blocks[nBlocks];
    std::unique_ptr<std::unique_ptr<IndexPage>[]> m_pIndex;  // 256 pages; absent until the first insertion
};
