/*
 * Describes the message record to the class registry, so that its name leads to Construct, and
 * finds records in the map by id.
 */
#include "table/messages.h"

#include <new>

#include "table/word_map.h"

CRuntimeClass CMessages::classCMessages = {
    "CMessages", sizeof(CMessages), 0, &CMessages::Construct, &CObject::classCObject, nullptr,
};
static AFX_CLASSINIT registerMessages(&CMessages::classCMessages);

CObject* CMessages::Construct(void* p) { return new (p) CMessages; }

const CRuntimeClass* CMessages::GetRuntimeClass() const { return &classCMessages; }

const CMessages* LookupMessage(const CMapWordToOb& map, WORD id)
{
    CObject* value = nullptr;
    if (!map.Lookup(id, value))
        return nullptr;
    // A null stored under id comes out as null too.
    return dynamic_cast<const CMessages*>(value);
}
