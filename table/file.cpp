/*
 * Gives access to bytes behind a descriptor, bytes in memory, and another file read through a
 * buffer. A short count from Read means the end of the data, while failures are thrown as
 * CFileException. The read-ahead file leaves the file behind it positioned past what its own
 * reader has consumed, so that file must not be read or moved directly while buffered bytes
 * remain.
 */
#include "table/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "table/exceptions.h"

// Several errno values share one cause; the callers here pass the exact value along in the
// exception as well.
int fileCauseOfErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the size the system lets this file reach: to the user, the disk is full
        return CFileException::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return CFileException::accessDenied;
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return CFileException::badPath;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case EIO:
        return CFileException::hardIO;
    default:
        return CFileException::generic;
    }
}

// ---- CPosixFile

CPosixFile::CPosixFile(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

// A destructor must not throw, so an error from this close is lost; call Close() first to hear of
// it.
CPosixFile::~CPosixFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The error comes in as a value because building the message may change errno.
void CPosixFile::Fail(const char* action, int err) const
{
    throw CFileException(fileCauseOfErrno(err), err,
                         std::string("cannot ") + action + " " + m_name + ": " + std::strerror(err));
}

// EBADF has no case in fileCauseOfErrno, so a closed file is reported with the cause generic.
void CPosixFile::RequireOpen(const char* action) const
{
    if (m_fd < 0)
        Fail(action, EBADF);
}

std::size_t CPosixFile::Read(void* lpBuf, std::size_t nCount)
{
    RequireOpen("read");
    // read() may deliver less than asked before the end; only 0 means the end.
    auto* p = static_cast<char*>(lpBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t n = ::read(m_fd, p + nDone, nCount - nDone);
        if (n < 0) {
            // A signal came before any byte was transferred, so the same request is repeated and
            // nothing is lost.
            if (errno == EINTR)
                continue;
            Fail("read", errno);
        }
        if (n == 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    return nDone;
}

void CPosixFile::Write(const void* lpBuf, std::size_t nCount)
{
    RequireOpen("write");
    const auto* p = static_cast<const char*>(lpBuf);
    // One call may take only part: of 1000 bytes with 600 taken, the next round offers the
    // remaining 400.
    while (nCount > 0) {
        const ssize_t n = ::write(m_fd, p, nCount);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        if (n == 0)  // no progress and no error: treat as a full disk, never loop
            Fail("write", ENOSPC);
        p += n;
        nCount -= static_cast<std::size_t>(n);
    }
}

std::uint64_t CPosixFile::Seek(std::int64_t lOff, SeekPosition nFrom)
{
    RequireOpen("seek in");
    const int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
    if (pos < 0) {
        // Saved at once, since the string work below may overwrite errno.
        const int err = errno;
        throw CFileException(CFileException::badSeek, err,
                             "cannot seek in " + m_name + ": " + std::strerror(err));
    }
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t CPosixFile::GetPosition() const
{
    RequireOpen("seek in");
    // Moving by zero from the current place reports the offset without changing it; a pipe has
    // none and ends in badSeek.
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0) {
        const int err = errno;
        throw CFileException(CFileException::badSeek, err,
                             "cannot seek in " + m_name + ": " + std::strerror(err));
    }
    return static_cast<std::uint64_t>(pos);
}

void CPosixFile::Flush()
{
    RequireOpen("write");
    // An error in writing back data that write() had already accepted can first show up here.
    if (::fsync(m_fd) != 0)
        Fail("write", errno);
}

void CPosixFile::Close()
{
    if (m_fd < 0)
        return;
    // The descriptor is forgotten before the close, so that after a throw neither the destructor
    // nor a second Close() can close a number the system has since given to another file.
    const int fd = std::exchange(m_fd, -1);
    // After close() fails the descriptor is gone all the same (Linux): never retry.
    if (::close(fd) != 0 && errno != EINTR)
        Fail("close", errno);
}

// ---- CMemFile

namespace {
[[noreturn]] void failClosed(const char* action)
{
    throw CFileException(CFileException::generic, EBADF,
                         std::string("cannot ") + action + " a closed file");
}
}  // namespace

std::size_t CMemFile::Read(void* lpBuf, std::size_t nCount)
{
    if (m_bClosed)
        failClosed("read");
    // Seek may have left the position past the end; without this test the subtraction below would
    // wrap around.
    if (m_nPosition >= m_bytes.size())
        return 0;
    const std::size_t n = std::min(nCount, m_bytes.size() - m_nPosition);
    std::memcpy(lpBuf, m_bytes.data() + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void* lpBuf, std::size_t nCount)
{
    if (m_bClosed)
        failClosed("write");
    // With a limit of 100 and the position at 90, a write of 30 stores 10 bytes, moves the
    // position to 100 and then throws diskFull.
    std::size_t nFits = nCount;
    if (m_nLimit)
        nFits = m_nPosition >= *m_nLimit ? 0 : std::min(nCount, *m_nLimit - m_nPosition);
    // After a seek past the end, resize fills the gap with zeros.
    if (m_nPosition + nFits > m_bytes.size())
        m_bytes.resize(m_nPosition + nFits);
    if (nFits > 0)
        std::memcpy(m_bytes.data() + m_nPosition, lpBuf, nFits);
    m_nPosition += nFits;
    if (nFits < nCount)
        throw CFileException(CFileException::diskFull, ENOSPC, "cannot write a memory file: it is full");
}

std::uint64_t CMemFile::Seek(std::int64_t lOff, SeekPosition nFrom)
{
    const std::int64_t base = nFrom == begin ? 0
                              : nFrom == current ? static_cast<std::int64_t>(m_nPosition)
                                                 : static_cast<std::int64_t>(m_bytes.size());
    // The base is not negative, so adding a negative offset cannot overflow; a positive one is
    // compared with the room left before it is added. From base 10, -10 gives 0 and -11 is
    // refused. There is no check against the size, so positions past the end are allowed.
    if ((lOff < 0 && base + lOff < 0) ||
        (lOff > 0 && lOff > std::numeric_limits<std::int64_t>::max() - base))
        throw CFileException(CFileException::badSeek, EINVAL, "cannot seek in a memory file: out of range");
    m_nPosition = static_cast<std::size_t>(base + lOff);
    return m_nPosition;
}

// m_ahead holds the last block read and m_nNext the index of its first unread byte; the two sizes
// being equal means a new block is due.
std::size_t CReadAheadFile::Read(void* lpBuf, std::size_t nCount)
{
    auto* p = static_cast<BYTE*>(lpBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        if (m_nNext == m_ahead.size()) {
            // Nothing is unread here, so this is also the position of the file behind, kept for
            // going back if the block read fails midway.
            const std::uint64_t position = GetPosition();
            m_ahead.resize(nAhead);
            m_nNext = 0;
            try {
                // Shrinking to the count delivered makes the size of m_ahead the number of valid
                // bytes.
                m_ahead.resize(m_file.Read(m_ahead.data(), nAhead));
            } catch (const CFileException&) {
                // What failed may lie beyond what is asked: read just that.
                m_ahead.clear();
                // If this smaller read fails too, its exception goes to the caller.
                m_file.Seek(static_cast<std::int64_t>(position), begin);
                return nDone + m_file.Read(p + nDone, nCount - nDone);
            }
            if (m_ahead.empty())
                break;  // the end of the file
        }
        const std::size_t n = std::min(nCount - nDone, m_ahead.size() - m_nNext);
        std::memcpy(p + nDone, m_ahead.data() + m_nNext, n);
        m_nNext += n;
        nDone += n;
    }
    return nDone;
}

// A write passed on would land past the buffered bytes, not where the reader stands.
void CReadAheadFile::Write(const void*, std::size_t)
{
    throw CFileException(CFileException::accessDenied, EBADF, "a file read ahead cannot be written");
}

std::uint64_t CReadAheadFile::Seek(std::int64_t lOff, SeekPosition nFrom)
{
    // The file behind is ahead by the unread bytes, so a relative move is reduced by them. With
    // that file at 65536 and 65000 unread, the reader is at 536; moving by 100 becomes -64900 and
    // ends at 636.
    const auto unread = static_cast<std::int64_t>(m_ahead.size() - m_nNext);
    m_ahead.clear();
    m_nNext = 0;
    return m_file.Seek(nFrom == current ? lOff - unread : lOff, nFrom);
}

std::uint64_t CReadAheadFile::GetPosition() const { return m_file.GetPosition() - (m_ahead.size() - m_nNext); }

// Closes the file behind as well; the buffer is emptied so that a later Read cannot serve leftover
// bytes.
void CReadAheadFile::Close()
{
    m_ahead.clear();
    m_nNext = 0;
    m_file.Close();
}
