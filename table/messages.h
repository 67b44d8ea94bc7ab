// CMessages: one named window message, the value type of the message table.
#pragma once

#include <string>

#include "table/object.h"
#include "table/types.h"

class CMapWordToOb;

class CMessages : public CObject {
public:
    static constexpr std::size_t nMaxText = 32765;  // the longest text an archive can hold

    CMessages() = default;
    ~CMessages() override = default;

    // The full name, "WM_" and what the header gave: any bytes, NULs included.
    std::string messageText;

    const CRuntimeClass* GetRuntimeClass() const override;
    void Serialize(CArchive& ar) override;
    static CObject* Construct(void* p);
    static CRuntimeClass classCMessages;
};

// The record filed under id, or null. Every value the program stores is a
// CMessages; anything else is treated as absent rather than misread.
const CMessages* LookupMessage(const CMapWordToOb& map, WORD id);
