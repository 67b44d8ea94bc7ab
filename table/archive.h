// CArchive: the object stream the cache file is written in.
//
// Integers are little-endian, nothing is aligned. Every object starts with a
// WORD tag: 0x0000 no object, 0x0001-0x7FFF an object already in the stream,
// 0xFFFF a class record (WORD schema, WORD name length, the name) and then the
// object, 0x8000 + i an object of the class that received index i. Classes and
// objects share one numbering, from 1, in the order they appear.
//
// All file traffic goes through one 512-byte buffer: a loading archive never
// asks the file for more than 512 bytes at once, a storing one never hands it more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "table/exceptions.h"
#include "table/types.h"

class CFile;
class CObject;
struct CRuntimeClass;

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    static constexpr std::size_t nBufferSize = 512;
    static constexpr std::size_t nMaxStringLength = 32765;
    static constexpr std::size_t nMaxClassNameLength = 63;  // a name read must be shorter than 64
    static constexpr WORD wNullTag = 0x0000;
    static constexpr WORD wNewClassTag = 0xFFFF;
    static constexpr WORD wClassTag = 0x8000;
    static constexpr std::uint32_t nIndexLimit = 0x7FFE;  // the first index no stream may assign

    // The archive works on file from its position on; the file must outlive it.
    CArchive(CFile& file, Mode nMode);
    // Without Close() nothing more reaches the file: a store that failed half-way
    // adds no bytes, a load leaves the position wherever the buffer left it.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_nMode == store; }
    bool IsLoading() const { return m_nMode == load; }
    CFile* GetFile() const { return m_pFile; }

    // Writing into a loading archive throws readOnly, reading from a storing one
    // writeOnly. A read that the file cannot complete throws endOfFile.
    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    // Length 0-254 as one byte, 255 and more as 0xFF and a WORD. A text longer
    // than 32,765 bytes is refused (generic) before anything is written.
    CArchive& operator<<(const std::string& s);
    CArchive& operator<<(const CObject* pOb) { WriteObject(pOb); return *this; }

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    // A length above 32,765 is refused (generic); a text cut short is endOfFile.
    CArchive& operator>>(std::string& s);
    CArchive& operator>>(std::unique_ptr<CObject>& pOb) { pOb = ReadObject(nullptr); return *this; }

    void Write(const void* lpBuf, std::size_t nCount);
    // The bytes delivered: fewer than nCount only where the file ends.
    std::size_t Read(void* lpBuf, std::size_t nCount);

    // Writes the tag, the class record if the class is new to this stream, then
    // has the object store itself. An object this archive already wrote is
    // refused (generic) rather than written as a reference: no load takes a
    // reference (see ReadObject), so writing one would only make an unreadable file.
    // Numbering past 0x7FFD fails with badIndex.
    void WriteObject(const CObject* pOb);

    // Reads one object and has it load itself; null for the null tag.
    //
    // The object read is returned as its only owner. A tag naming an object read
    // earlier would make a second owner of one object, so it is refused as
    // unreadable (generic); a tag naming an index not yet assigned, or a class,
    // is badIndex.
    //
    // With pClassExpected, an object of any other class is refused with
    // nWrongClassCause as soon as its class is known, before any of its contents
    // are read: so a wrong object costs nothing, and objects cannot nest deeper
    // than the expected classes allow.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* pClassExpected,
                                        int nWrongClassCause = CArchiveException::badClass);

    // Storing: hands the buffer to the file and has the file commit it.
    void Flush();
    // Storing: Flush. Loading: sets the file position back to just after the last
    // byte consumed. Then detaches from the file; the archive takes no more calls.
    void Close();

private:
    void RequireStoring();
    void RequireLoading();
    void EmptyBuffer();                 // storing: the buffered bytes to the file
    void FillBuffer(std::size_t nNeed); // loading: at least nNeed (<= 512) bytes buffered, or endOfFile
    std::size_t Buffered() const { return m_nEnd - m_nCur; }
    WORD AssignStoreIndex();
    const CRuntimeClass* ReadClass(WORD wTag);

    CFile* m_pFile;
    Mode m_nMode;
    std::array<BYTE, nBufferSize> m_buffer{};
    std::size_t m_nCur = 0;  // loading: next byte to consume; storing: unused
    std::size_t m_nEnd = 0;  // loading: end of the bytes read; storing: end of the bytes written

    // Storing: the index each class and object received; the next index to give.
    std::unordered_map<const CRuntimeClass*, WORD> m_storedClasses;
    std::unordered_map<const CObject*, WORD> m_storedObjects;
    std::uint32_t m_nNextStoreIndex = 1;

    // Loading: for each index so far, its class, or null where it is an object
    // (index 0, the null object, included). Its size is the next index. It grows
    // by one entry per tag read, so by what the file holds, never by a count in it.
    std::vector<const CRuntimeClass*> m_loadedIndex{nullptr};
};
