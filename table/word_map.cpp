#include "table/word_map.h"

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

CMapWordToOb::CAssoc* CMapWordToOb::GetAssocAt(WORD key, WORD nHash) const
{
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* p = m_pHashTable[nHash]; p != nullptr; p = p->pNext)
        if (p->key == key)
            return p;
    return nullptr;
}

void CMapWordToOb::SetAt(WORD key, std::unique_ptr<CObject> newValue)
{
    const WORD nHash = BucketOf(key);
    if (CAssoc* pAssoc = GetAssocAt(key, nHash)) {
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
    CAssoc* pAssoc = new CAssoc{m_pHashTable[nHash], nHash, key, newValue.release()};
    m_pHashTable[nHash] = pAssoc;
    ++m_nCount;
}

bool CMapWordToOb::Lookup(WORD key, CObject*& rValue) const
{
    CAssoc* pAssoc = GetAssocAt(key, BucketOf(key));
    if (pAssoc == nullptr)
        return false;
    rValue = pAssoc->value;
    return true;
}

POSITION CMapWordToOb::GetStartPosition() const
{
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
    for (WORD n = static_cast<WORD>(pAssoc->nHashValue + 1); pNext == nullptr && n < m_nHashTableSize; ++n)
        pNext = m_pHashTable[n];
    rNextPosition = pNext;
}

void CMapWordToOb::RemoveAll()
{
    if (m_pHashTable) {
        for (WORD n = 0; n < m_nHashTableSize; ++n) {
            CAssoc* p = m_pHashTable[n];
            while (p != nullptr) {
                CAssoc* pNext = p->pNext;
                delete p->value;
                delete p;
                p = pNext;
            }
        }
        m_pHashTable.reset();
    }
    m_nCount = 0;
}
