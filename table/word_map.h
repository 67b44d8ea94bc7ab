// CMapWordToOb: the message table, a hash map from message number to record.
//
// Its layout is fixed rather than left to a library: 17 buckets chosen by
// (key >> 4) % 17, each chain newest first. That layout decides the walk order,
// and the walk order is the order of the cache file, so it must never change.
#pragma once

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
    CAssoc* GetAssocAt(WORD key, WORD nHash) const;

    std::unique_ptr<CAssoc*[]> m_pHashTable;  // absent until the first insertion
    WORD m_nHashTableSize = nHashSize;
    short m_nCount = 0;
};
