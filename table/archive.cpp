/*
 * Turns integers, texts and objects into a byte stream and back through one buffer that serves a
 * single direction for the archive's life. Integers and texts pass through the byte layer, and
 * objects are built from them: a tag, perhaps a class record, then whatever the object's own
 * Serialize transfers, which may lead back here for nested objects. Storing and loading must
 * number classes and objects in exactly the same order, because the tags refer to classes by
 * number. A store is complete only after Close, which hands over the buffered rest.
 */
#include "table/archive.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "table/file.h"
#include "table/object.h"

namespace {

// Being noreturn, it can end a branch in functions that return a value or go on to use what was
// just checked.
[[noreturn]] void fail(int cause, const std::string& what)
{
    throw CArchiveException(cause, what);
}

[[noreturn]] void failEndOfFile()
{
    fail(CArchiveException::endOfFile, "the file ends before the table is complete");
}

}  // namespace

CArchive::CArchive(CFile& file, Mode nMode) : m_pFile(&file), m_nMode(nMode) {}

CArchive::~CArchive() = default;

void CArchive::RequireStoring()
{
    // Use after Close is a mistake in the calling program, so it raises logic_error and not the
    // archive's own exception.
    if (m_pFile == nullptr)
        throw std::logic_error("the archive is closed");
    if (!IsStoring())
        fail(CArchiveException::readOnly, "cannot write into an archive that is loading");
}

void CArchive::RequireLoading()
{
    if (m_pFile == nullptr)
        throw std::logic_error("the archive is closed");
    if (!IsLoading())
        fail(CArchiveException::writeOnly, "cannot read from an archive that is storing");
}

// ---- Bytes

void CArchive::EmptyBuffer()
{
    if (m_nEnd > 0) {
        // The count is cleared before the write, so if the file throws, a later flush does not
        // send the same bytes again.
        const std::size_t n = std::exchange(m_nEnd, 0);
        m_pFile->Write(m_buffer.data(), n);
    }
}

void CArchive::Write(const void* lpBuf, std::size_t nCount)
{
    RequireStoring();
    const auto* p = static_cast<const BYTE*>(lpBuf);
    while (nCount > 0) {
        // A full buffer is handed over only when more bytes follow. Writing 600 bytes into an
        // empty buffer sends 512 and keeps 88; writing exactly 512 sends nothing yet.
        if (m_nEnd == nBufferSize)
            EmptyBuffer();
        const std::size_t n = std::min(nCount, nBufferSize - m_nEnd);
        std::memcpy(m_buffer.data() + m_nEnd, p, n);
        m_nEnd += n;
        p += n;
        nCount -= n;
    }
}

void CArchive::FillBuffer(std::size_t nNeed)
{
    if (Buffered() >= nNeed)
        return;
    // The unread rest moves to the front to make room for nNeed bytes in one piece. With one byte
    // left at offset 511 and two needed, it moves to 0 and up to 511 more are read. The ranges may
    // overlap, hence memmove.
    std::memmove(m_buffer.data(), m_buffer.data() + m_nCur, Buffered());
    // Must come before m_nCur is reset, since Buffered() is computed from both.
    m_nEnd = Buffered();
    m_nCur = 0;
    // The file may deliver fewer bytes than asked for, so it is asked until nNeed are there.
    while (m_nEnd < nNeed) {
        const std::size_t n = m_pFile->Read(m_buffer.data() + m_nEnd, nBufferSize - m_nEnd);
        if (n == 0)
            failEndOfFile();
        m_nEnd += n;
    }
}

std::size_t CArchive::Read(void* lpBuf, std::size_t nCount)
{
    RequireLoading();
    auto* p = static_cast<BYTE*>(lpBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        if (Buffered() == 0) {
            // Both marks are reset first, so that a read that throws leaves an empty buffer and
            // not stale bytes.
            m_nCur = m_nEnd = 0;
            m_nEnd = m_pFile->Read(m_buffer.data(), nBufferSize);
            if (m_nEnd == 0)
                break;
        }
        const std::size_t n = std::min(nCount - nDone, Buffered());
        std::memcpy(p + nDone, m_buffer.data() + m_nCur, n);
        m_nCur += n;
        nDone += n;
    }
    return nDone;
}

// ---- Integers and texts

CArchive& CArchive::operator<<(BYTE by)
{
    Write(&by, 1);
    return *this;
}

CArchive& CArchive::operator<<(WORD w)
{
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
    const BYTE bytes[2] = {static_cast<BYTE>(w & 0xFF), static_cast<BYTE>(w >> 8)};
    Write(bytes, 2);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by)
{
    RequireLoading();
    FillBuffer(1);
    by = m_buffer[m_nCur++];
    return *this;
}

CArchive& CArchive::operator>>(WORD& w)
{
    RequireLoading();
    FillBuffer(2);
    w = static_cast<WORD>(m_buffer[m_nCur] | (m_buffer[m_nCur + 1] << 8));
    m_nCur += 2;
    return *this;
}

CArchive& CArchive::operator<<(const std::string& s)
{
    RequireStoring();
    if (s.size() > nMaxStringLength)
        fail(CArchiveException::generic, "a message name is longer than 32,765 characters and cannot be stored");
    // 0xFF is kept as the mark of a long text, so 254 is the greatest one-byte length. Length 254
    // is stored as FE, length 255 as FF FF 00.
    if (s.size() < 0xFF) {
        *this << static_cast<BYTE>(s.size());
    } else {
        *this << static_cast<BYTE>(0xFF);
        *this << static_cast<WORD>(s.size());
    }
    Write(s.data(), s.size());
    return *this;
}

CArchive& CArchive::operator>>(std::string& s)
{
    BYTE by = 0;
    *this >> by;
    std::size_t nLength = by;
    if (by == 0xFF) {
        WORD w = 0;
        *this >> w;
        nLength = w;
    }
    // A WORD can state up to 65,535, so the limit kept when storing has to be checked here too.
    if (nLength > nMaxStringLength)
        fail(CArchiveException::generic, "a message name in the file is longer than 32,765 characters");
    // Grown piece by piece as the bytes arrive: a length that the file does not
    // hold costs no memory.
    s.clear();
    while (s.size() < nLength) {
        // Makes sure of at least one byte, so each round advances; the append then takes as much
        // as the buffer holds.
        FillBuffer(1);
        const std::size_t n = std::min(nLength - s.size(), Buffered());
        s.append(reinterpret_cast<const char*>(m_buffer.data() + m_nCur), n);
        m_nCur += n;
    }
    return *this;
}

// ---- Objects

WORD CArchive::AssignStoreIndex()
{
    // The greatest index given is 0x7FFD, so a class tag is at most 0xFFFD and cannot be mistaken
    // for wNewClassTag.
    if (m_nNextStoreIndex >= nIndexLimit)
        fail(CArchiveException::badIndex, "the table has more records than a cache file can hold (32,762)");
    return static_cast<WORD>(m_nNextStoreIndex++);
}

void CArchive::WriteObject(const CObject* pOb)
{
    RequireStoring();
    if (pOb == nullptr) {
        *this << wNullTag;
        return;
    }
    // Objects are told apart by address, so each must stay alive until the store is over: a new
    // one at a reused address would count as a repeat.
    if (m_storedObjects.contains(pOb))
        fail(CArchiveException::generic, "the table holds one record twice");

    const CRuntimeClass* pClass = pOb->GetRuntimeClass();
    if (pClass->m_wSchema == 0xFFFF || std::strlen(pClass->m_pszClassName) > nMaxClassNameLength)
        fail(CArchiveException::badClass,
             std::string("objects of class ") + pClass->m_pszClassName + " cannot be stored");

    // Both indices are settled before a byte is written, so a refusal writes nothing.
    const auto itClass = m_storedClasses.find(pClass);
    const bool bNewClass = itClass == m_storedClasses.end();
    const WORD nClassIndex = bNewClass ? AssignStoreIndex() : itClass->second;
    // The class takes its number before the object, as in loading. The first record gets class 1
    // and object 2; a second of that class is tagged 0x8001 and becomes object 3.
    const WORD nObjectIndex = AssignStoreIndex();

    if (bNewClass) {
        m_storedClasses.emplace(pClass, nClassIndex);
        const std::string_view name = pClass->m_pszClassName;
        *this << wNewClassTag << pClass->m_wSchema << static_cast<WORD>(name.size());
        Write(name.data(), name.size());
    } else {
        *this << static_cast<WORD>(wClassTag | nClassIndex);
    }
    // Entered before Serialize, so nested objects get later numbers, and an object that reaches
    // itself again is refused instead of recursing without end.
    m_storedObjects.emplace(pOb, nObjectIndex);
    // Serialize is not const, but storing leaves the object as it is.
    const_cast<CObject*>(pOb)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(WORD wTag)
{
    if (wTag == wNewClassTag) {
        if (m_loadedIndex.size() > nIndexLimit)
            fail(CArchiveException::badIndex, "the file introduces more classes and objects than a stream can number");
        WORD wSchema = 0;
        WORD nLength = 0;
        *this >> wSchema >> nLength;
        if (nLength > nMaxClassNameLength)
            fail(CArchiveException::badClass, "a class name in the file is too long");
        char name[nMaxClassNameLength];
        // Read returns a short count at the end of the file instead of throwing, so the check is
        // made here. The name has no terminating zero; its length travels in the string_view.
        if (Read(name, nLength) != nLength)
            failEndOfFile();
        const std::string_view className(name, nLength);
        const CRuntimeClass* pClass = CRuntimeClass::FromName(className);
        if (pClass == nullptr)
            fail(CArchiveException::badClass,
                 "the file names a class this program does not know: " + std::string(className));
        // Only an equal schema is accepted; no older format is converted.
        if (wSchema != pClass->m_wSchema)
            fail(CArchiveException::badSchema,
                 "the file holds " + std::string(className) + " in a format this program does not read");
        m_loadedIndex.push_back(pClass);
        return pClass;
    }
    // Tag 0x8001 gives index 1. A null entry marks an object, or index 0, so tag 0x8000 is refused
    // as well.
    const std::size_t nIndex = wTag & ~wClassTag;
    if (nIndex >= m_loadedIndex.size() || m_loadedIndex[nIndex] == nullptr)
        fail(CArchiveException::badIndex, "the file refers to a class it has not introduced");
    return m_loadedIndex[nIndex];
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* pClassExpected, int nWrongClassCause)
{
    WORD wTag = 0;
    *this >> wTag;
    if (wTag == wNullTag)
        return nullptr;
    if ((wTag & wClassTag) == 0) {
        if (wTag < m_loadedIndex.size() && m_loadedIndex[wTag] == nullptr)
            fail(CArchiveException::generic, "the file holds one record in two places");
        fail(CArchiveException::badIndex, "the file refers to an object it has not introduced");
    }

    const CRuntimeClass* pClass = ReadClass(wTag);
    if (pClassExpected != nullptr && !pClass->IsDerivedFrom(pClassExpected))
        fail(nWrongClassCause, std::string("the file holds a ") + pClass->m_pszClassName + " where a " +
                                   pClassExpected->m_pszClassName + " belongs");

    std::unique_ptr<CObject> pOb = pClass->CreateObject();
    if (!pOb)
        fail(CArchiveException::badClass,
             std::string("objects of class ") + pClass->m_pszClassName + " cannot be created");
    // Takes the object's number before its contents load, matching WriteObject; done after
    // Serialize, nested objects would shift the numbering and later class tags would point to
    // wrong entries.
    m_loadedIndex.push_back(nullptr);
    pOb->Serialize(*this);
    return pOb;
}

// ---- End of the pass

void CArchive::Flush()
{
    RequireStoring();
    EmptyBuffer();
    m_pFile->Flush();
}

void CArchive::Close()
{
    if (m_pFile == nullptr)
        return;
    // If 512 bytes were read ahead and 500 used, a loading archive moves the file position back by
    // 12.
    if (IsStoring()) {
        Flush();
    } else if (Buffered() > 0) {
        // The buffer read ahead; give back what the stream did not use.
        m_pFile->Seek(-static_cast<std::int64_t>(Buffered()), CFile::current);
    }
    // Reached only when the steps above succeed; if one throws, the archive stays attached to the
    // file.
    m_pFile = nullptr;
}
