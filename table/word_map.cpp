/*
 * Keeps each record in two structures at once: bucket chains that fix the walk order, and a paged
 * index that finds a key without following a chain. SetAt writes both, Lookup reads only the index
 * and GetNextAssoc only the chains. Nodes are numbered 1 to m_nCount without gaps, so RemoveAll
 * reaches every record from the count alone.
 */
#include "table/word_map.h"

#include <bit>
#include <new>
#include <stdexcept>

namespace {
// The start marker only has to differ from every node and from null.
const char beforeStart = 0;
}

CRuntimeClass CMapWordToOb::classCMapWordToOb = {
    "CMapWordToOb", sizeof(CMapWordToOb), 0, &CMapWordToOb::Construct, &CObject::classCObject, nullptr,
};
static AFX_CLASSINIT registerMapWordToOb(&CMapWordToOb::classCMapWordToOb);

CMapWordToOb::CMapWordToOb() = default;

CMapWordToOb::~CMapWordToOb() { RemoveAll(); }

CObject* CMapWordToOb::Construct(void* p) { return new (p) CMapWordToOb; }

const CRuntimeClass* CMapWordToOb::GetRuntimeClass() const { return &classCMapWordToOb; }

CMapWordToOb::CAssoc* CMapWordToOb::AssocNumbered(unsigned n) const
{
    // The highest set bit of n names the block and the rest the place in it: 5 has bit width 3, so
    // block 2, place 5 - 4 = 1. n must not be 0, which would give block -1.
    const int block = std::bit_width(n) - 1;
    return &m_blocks[block][n - (1u << block)];
}

CMapWordToOb::CAssoc* CMapWordToOb::GetAssocAt(WORD key) const
{
    if (!m_pIndex)
        return nullptr;
    const IndexPage* page = m_pIndex[key >> 8].get();
    if (page == nullptr)
        return nullptr;
    const unsigned n = page->node[key & 0xFF];
    return n == 0 ? nullptr : AssocNumbered(n);
}

void CMapWordToOb::SetAt(WORD key, std::unique_ptr<CObject> newValue)
{
    // A known key keeps its node, so the walk order stays and a full table still takes a new
    // record for it.
    if (CAssoc* pAssoc = GetAssocAt(key)) {
        if (pAssoc->value != newValue.get()) {
            std::unique_ptr<CObject> old(pAssoc->value);
            pAssoc->value = newValue.release();
        } else {
            newValue.release();  // already ours
        }
        return;
    }
    if (m_nCount >= nMaxCount)
        throw std::length_error("the message table is full (32767 entries)");
    if (!m_pHashTable)
        m_pHashTable = std::make_unique<CAssoc*[]>(m_nHashTableSize);  // all heads null
    if (!m_pIndex)
        m_pIndex = std::make_unique<std::unique_ptr<IndexPage>[]>(256);
    std::unique_ptr<IndexPage>& page = m_pIndex[key >> 8];
    if (!page)
        page = std::make_unique<IndexPage>();  // all keys absent
    const auto n = static_cast<unsigned>(m_nCount) + 1;
    const int block = std::bit_width(n) - 1;
    // A power of two opens a new block: n = 4 makes block 2, with room for 4 to 7.
    if (n == 1u << block)
        m_blocks[block] = std::make_unique<CAssoc[]>(std::size_t{1} << block);
    // Everything that can fail is done: the table is never left half changed.
    CAssoc* pAssoc = AssocNumbered(n);
    const WORD nHash = BucketOf(key);
    *pAssoc = CAssoc{m_pHashTable[nHash], nHash, key, newValue.release()};
    m_pHashTable[nHash] = pAssoc;
    page->node[key & 0xFF] = static_cast<std::uint16_t>(n);
    ++m_nCount;
}

bool CMapWordToOb::Lookup(WORD key, CObject*& rValue) const
{
    const CAssoc* pAssoc = GetAssocAt(key);
    if (pAssoc == nullptr)
        return false;
    rValue = pAssoc->value;
    return true;
}

POSITION CMapWordToOb::GetStartPosition() const
{
    // Null here keeps GetNextAssoc from searching a table without entries, whose bucket array may
    // not exist.
    return m_nCount == 0 ? nullptr : &beforeStart;
}

void CMapWordToOb::GetNextAssoc(POSITION& rNextPosition, WORD& rKey, CObject*& rValue) const
{
    const CAssoc* pAssoc = rNextPosition == &beforeStart ? nullptr : static_cast<const CAssoc*>(rNextPosition);
    if (pAssoc == nullptr) {
        for (WORD n = 0; n < m_nHashTableSize && pAssoc == nullptr; ++n)
            pAssoc = m_pHashTable[n];
    }
    rKey = pAssoc->key;
    rValue = pAssoc->value;

    const CAssoc* pNext = pAssoc->pNext;
    // At the end of a chain the walk goes on in the next bucket that has nodes: after bucket 3 it
    // tries 4 to 16.
    for (WORD n = static_cast<WORD>(pAssoc->nHashValue + 1); pNext == nullptr && n < m_nHashTableSize; ++n)
        pNext = m_pHashTable[n];
    rNextPosition = pNext;
}

void CMapWordToOb::RemoveAll()
{
    // The records go before the blocks, since a node does not delete its value and is found only
    // through its block.
    for (unsigned n = 1; n <= static_cast<unsigned>(m_nCount); ++n)
        delete AssocNumbered(n)->value;
    for (std::unique_ptr<CAssoc[]>& block : m_blocks)
        block.reset();
    m_pIndex.reset();
    m_pHashTable.reset();
    m_nCount = 0;
}
