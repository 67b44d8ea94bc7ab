/*
 * Keeps the class registry as a linked list threaded through the descriptors themselves. FromName
 * finds a descriptor by name, CreateObject builds its object in storage from object_pages, and the
 * object's delete returns that storage there.
 */
#include "table/object.h"

#include <new>
#include <ostream>

#include "table/object_pages.h"

const CRuntimeClass CObject::classCObject = {
    "CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr,
};

// Constant-initialized, so it is already null when registrars in other files run, whatever their
// order.
const CRuntimeClass* CRuntimeClass::pFirstClass = nullptr;

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    pNewClass->m_pNextClass = CRuntimeClass::pFirstClass;
    CRuntimeClass::pFirstClass = pNewClass;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    if (m_pfnConstruct == nullptr)
        return nullptr;
    // From the objects' own pages, as the object's delete gives it back.
    const auto nSize = static_cast<std::size_t>(m_nObjectSize);
    void* storage = CObject::operator new(nSize);
    try {
        return std::unique_ptr<CObject>(m_pfnConstruct(storage));
    } catch (...) {
        // No object owns the storage yet, so no destructor would give it back; the size must be
        // the allocated one, as it picks the pool.
        CObject::operator delete(storage, nSize);
        throw;
    }
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // Starts at this class, so a class counts as derived from itself.
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    for (const CRuntimeClass* p = pFirstClass; p != nullptr; p = p->m_pNextClass)
        if (p->m_wSchema != 0xFFFF && name == p->m_pszClassName)
            return p;
    return nullptr;
}

void* CObject::operator new(std::size_t size) { return object_pages::allocate(size); }

void CObject::operator delete(void* p, std::size_t size) noexcept { object_pages::release(p, size); }

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(std::ostream& os) const
{
    os << "a " << GetRuntimeClass()->m_pszClassName << " at " << static_cast<const void*>(this) << '\n';
}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    // The virtual call makes the walk start at the object's actual class.
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
