// CObject, the root of the table's classes, and CRuntimeClass, the class identity
// the cache file is written in: an object is stored under its class name and
// recreated from it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string_view>

#include "table/types.h"

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_pszClassName;
    int m_nObjectSize;
    WORD m_wSchema;                      // 0xFFFF: objects of the class cannot be stored
    CObject* (*m_pfnConstruct)(void* p); // builds an empty object in m_nObjectSize bytes
    const CRuntimeClass* m_pBaseClass;   // none for CObject
    const CRuntimeClass* m_pNextClass;   // the next class of the registry

    // A new empty object of this class; null for a class that cannot be created.
    std::unique_ptr<CObject> CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The archivable class whose name is exactly this one, case included; null if none.
    static const CRuntimeClass* FromName(std::string_view name);

    // Head of the registry of archivable classes.
    static const CRuntimeClass* pFirstClass;
};

// Enters a class into the registry; one static instance sits beside each
// archivable class, so the registry is complete before main() runs.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(std::ostream& os) const;

    bool IsKindOf(const CRuntimeClass* pClass) const;

    // The table's objects are small and made by the thousand (a record per
    // message): they come from pages of slots (table/object_pages.h), not a
    // heap block each. The size at delete is the object's own, as the virtual
    // destructor passes it. Placement, as the classes' Construct uses it, is
    // the ordinary one.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void*, void*) noexcept {}

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
