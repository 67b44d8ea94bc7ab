#include "table/object.h"

#include <new>
#include <ostream>

const CRuntimeClass CObject::classCObject = {
    "CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr,
};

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
    void* storage = ::operator new(static_cast<std::size_t>(m_nObjectSize));
    try {
        return std::unique_ptr<CObject>(m_pfnConstruct(storage));
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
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

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(std::ostream& os) const
{
    os << "a " << GetRuntimeClass()->m_pszClassName << " at " << static_cast<const void*>(this) << '\n';
}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
