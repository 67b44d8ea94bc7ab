// CFile: the byte file an archive reads and writes. CPosixFile is a file of
// the operating system; CMemFile keeps its bytes in memory, for tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/types.h"

class CFile {
public:
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    virtual ~CFile() = default;

    // Up to nCount bytes from the position; fewer only at the end of the file.
    virtual std::size_t Read(void* lpBuf, std::size_t nCount) = 0;
    // All nCount bytes at the position, or throws CFileException.
    virtual void Write(const void* lpBuf, std::size_t nCount) = 0;
    // The new position, counted from the start.
    virtual std::uint64_t Seek(std::int64_t lOff, SeekPosition nFrom) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    // Commits what was written: once it returns, the bytes are on the medium.
    virtual void Flush() = 0;
    // Releases the file; a failure to do so throws. Closing twice does nothing.
    virtual void Close() = 0;

protected:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
};

// The CFileException cause that tells a user what an errno value means.
int fileCauseOfErrno(int err);

// A file descriptor of the operating system, owned from construction on.
// Every failed call throws CFileException with its cause and errno.
class CPosixFile : public CFile {
public:
    // name is only used to say which file failed.
    CPosixFile(int fd, std::string name);
    // Closes a descriptor still open, ignoring errors: the caller who cares
    // about the result calls Close().
    ~CPosixFile() override;

    std::size_t Read(void* lpBuf, std::size_t nCount) override;
    void Write(const void* lpBuf, std::size_t nCount) override;
    std::uint64_t Seek(std::int64_t lOff, SeekPosition nFrom) override;
    std::uint64_t GetPosition() const override;
    void Flush() override;  // fsync
    void Close() override;

    int GetHandle() const { return m_fd; }
    const std::string& GetFileName() const { return m_name; }

private:
    [[noreturn]] void Fail(const char* action, int err) const;
    void RequireOpen(const char* action) const;

    int m_fd;
    std::string m_name;
};

// A file held in memory. Writing at the position overwrites or extends it;
// seeking past the end and writing there fills the gap with zeros.
class CMemFile : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    std::size_t Read(void* lpBuf, std::size_t nCount) override;
    void Write(const void* lpBuf, std::size_t nCount) override;
    std::uint64_t Seek(std::int64_t lOff, SeekPosition nFrom) override;
    std::uint64_t GetPosition() const override { return m_nPosition; }
    void Flush() override { ++m_nFlushes; }
    void Close() override { m_bClosed = true; }

    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    int GetFlushCount() const { return m_nFlushes; }
    bool IsClosed() const { return m_bClosed; }

    // From now on the file cannot grow beyond nBytes: a write that would pass
    // that size writes what fits and then fails with diskFull, as a full disk does.
    void FailWritesBeyond(std::size_t nBytes) { m_nLimit = nBytes; }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_nPosition = 0;
    std::optional<std::size_t> m_nLimit;
    int m_nFlushes = 0;
    bool m_bClosed = false;
};

// Another file read ahead in large pieces and handed out as asked, so that
// the archive's reads of 512 bytes cost no system call each. Its position and
// its seeks are those of the bytes handed out. A read error while reading
// ahead is not taken for the caller's: the bytes asked for are then read
// alone, so an error lies where reading them alone would meet it. For reading
// only; Write throws.
class CReadAheadFile : public CFile {
public:
    static constexpr std::size_t nAhead = 64 * 1024;

    explicit CReadAheadFile(CFile& file) : m_file(file) {}

    std::size_t Read(void* lpBuf, std::size_t nCount) override;
    void Write(const void* lpBuf, std::size_t nCount) override;
    std::uint64_t Seek(std::int64_t lOff, SeekPosition nFrom) override;
    std::uint64_t GetPosition() const override;
    void Flush() override {}
    void Close() override;

private:
    CFile& m_file;
    std::vector<BYTE> m_ahead;  // read from the file, not yet handed out from m_nNext on
    std::size_t m_nNext = 0;
};
