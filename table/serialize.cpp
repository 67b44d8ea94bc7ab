// How the message table and its records store themselves in an archive: the
// whole layout of the cache file past the object tags.
//
//   table:  WORD count, then per entry in walk order: WORD number, the record as an object
//   record: messageText as a byte string

#include <stdexcept>
#include <string>

#include "table/archive.h"
#include "table/messages.h"
#include "table/word_map.h"

void CMessages::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << messageText;
    else
        ar >> messageText;
}

namespace {
[[noreturn]] void failEntry(const char* what)
{
    throw CArchiveException(CArchiveException::generic, what);
}
}  // namespace

void CMapWordToOb::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Only what a load accepts is written: a value that is not a message
        // record would leave a cache file that every later start refuses.
        for (POSITION pos = GetStartPosition(); pos != nullptr;) {
            WORD key = 0;
            CObject* value = nullptr;
            GetNextAssoc(pos, key, value);
            if (value == nullptr || value->GetRuntimeClass() != &CMessages::classCMessages)
                failEntry("a table entry is not a message record and cannot be stored");
        }
        ar << static_cast<WORD>(m_nCount);
        for (POSITION pos = GetStartPosition(); pos != nullptr;) {
            WORD key = 0;
            CObject* value = nullptr;
            GetNextAssoc(pos, key, value);
            ar << key;
            ar.WriteObject(value);
        }
        return;
    }

    // Nothing is reserved from the count: a count the file does not back ends
    // in endOfFile after as many entries as it does hold.
    WORD nCount = 0;
    ar >> nCount;
    for (unsigned i = 0; i < nCount; ++i) {
        WORD key = 0;
        ar >> key;
        // A value of another class, a table inside the table above all, is
        // refused before its contents are read.
        std::unique_ptr<CObject> value = ar.ReadObject(&CMessages::classCMessages, CArchiveException::generic);
        if (!value)
            failEntry("a table entry in the file has no message record");
        try {
            SetAt(key, std::move(value));
        } catch (const std::length_error&) {
            failEntry("the file holds more messages than the table can keep (32,767)");
        }
    }
}
