// The files an archive works on: errors carry a cause a user understands.
#include "table/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "table/exceptions.h"

namespace {

// Runs the action and returns the cause of the CFileException it throws, or -1 if it throws
// nothing. Other exception types pass through to GoogleTest. *pErrno is written only on a
// CFileException, so callers set it to 0 first.
int fileFailure(const std::function<void()>& action, long* pErrno = nullptr)
{
    try {
        action();
    } catch (const CFileException& e) {
        EXPECT_STRNE(e.what(), "");
        if (pErrno)
            *pErrno = e.m_lOsError;
        return e.m_cause;
    }
    return -1;
}

}  // namespace

TEST(File, ErrnoBecomesACause)
{
    const std::pair<int, int> cases[] = {
        {ENOSPC, CFileException::diskFull},       {EDQUOT, CFileException::diskFull},
        {EFBIG, CFileException::diskFull},        {EACCES, CFileException::accessDenied},
        {EROFS, CFileException::accessDenied},    {ENOENT, CFileException::fileNotFound},
        {EMFILE, CFileException::tooManyOpenFiles}, {EIO, CFileException::hardIO},
        {EISDIR, CFileException::generic},        {EINVAL, CFileException::generic},
    };
    for (const auto& [err, cause] : cases)
        EXPECT_EQ(fileCauseOfErrno(err), cause) << std::strerror(err);
}

TEST(File, WriteToAFullDeviceIsDiskFull)
{
    // On Linux this device opens normally and fails each write with ENOSPC, so the error comes
    // from Write and not from open.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CPosixFile file(fd, "/dev/full");
    const char bytes[4] = {1, 2, 3, 4};
    long err = 0;
    EXPECT_EQ(fileFailure([&] { file.Write(bytes, sizeof bytes); }, &err), CFileException::diskFull);
    EXPECT_EQ(err, ENOSPC);
}

TEST(File, ReadOfADirectoryFails)
{
    // A directory may be opened read-only; it is read() that fails, with EISDIR, which the errno
    // table above maps to generic.
    const int fd = ::open("/tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CPosixFile file(fd, "/tmp");
    char buffer[16];
    long err = 0;
    EXPECT_EQ(fileFailure([&] { file.Read(buffer, sizeof buffer); }, &err), CFileException::generic);
    EXPECT_EQ(err, EISDIR);
}

TEST(File, PosixFileReadsWhatItWroteAndRefusesUseAfterClose)
{
    // mkstemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real name, which the removal at the end needs.
    char path[] = "/tmp/msgscout-file-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    CPosixFile file(fd, path);
    file.Write("abcdef", 6);
    file.Flush();
    EXPECT_EQ(file.GetPosition(), 6u);
    // 6 - 4 = 2, which leaves "cdef" to read.
    EXPECT_EQ(file.Seek(-4, CFile::current), 2u);
    // The zeros end the string after the four bytes read, as EXPECT_STREQ needs.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);  // fewer only at the end
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(fileFailure([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);
    file.Close();
    file.Close();  // twice does nothing
    EXPECT_EQ(fileFailure([&] { file.Read(buffer, 1); }), CFileException::generic);
    std::filesystem::remove(path);
}

TEST(File, MemFileThatFillsUpWritesWhatFitsThenFails)
{
    CMemFile file;
    file.FailWritesBeyond(4);
    file.Write("ab", 2);
    long err = 0;
    // Two of the four allowed bytes are taken, so "cd" still fits and "ef" does not.
    EXPECT_EQ(fileFailure([&] { file.Write("cdef", 4); }, &err), CFileException::diskFull);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(file.GetBytes(), (std::vector<BYTE>{'a', 'b', 'c', 'd'}));
}

TEST(File, MemFileReadsFromItsBytesAndSeeksWithinRange)
{
    CMemFile file(std::vector<BYTE>{1, 2, 3, 4, 5});
    BYTE buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    // Three of the five bytes are gone, so eight asked for give two: 4 and 5, the latter in
    // buffer[1].
    EXPECT_EQ(file.Read(buffer, 8), 2u);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    EXPECT_EQ(file.Seek(-2, CFile::end), 3u);
    // 3 - 4 would be -1, before the start; the refused seek must leave the position at 3.
    EXPECT_EQ(fileFailure([&] { file.Seek(-4, CFile::current); }), CFileException::badSeek);
    EXPECT_EQ(file.GetPosition(), 3u);
    // Unlike a seek before the start, one past the end is allowed; bytes 5 and 6 become the gap
    // once byte 7 is written.
    file.Seek(7, CFile::begin);
    file.Write("x", 1);  // past the end: the gap is zeros
    EXPECT_EQ(file.GetBytes(), (std::vector<BYTE>{1, 2, 3, 4, 5, 0, 0, 'x'}));
}

namespace {

// A memory file whose reads fail once they would pass failFrom, as a bad
// sector does; counts the reads it is asked for.
class FailingMemFile : public CMemFile {
public:
    FailingMemFile(std::vector<BYTE> bytes, std::size_t failFrom) : CMemFile(std::move(bytes)), m_nFailFrom(failFrom) {}
    std::size_t Read(void* lpBuf, std::size_t nCount) override
    {
        ++nReads;
        // A failFrom at or past the size turns failures off, so a request running past the end is
        // then just a short read. Otherwise a request fails as a whole if its last byte lies
        // beyond failFrom, even when its first bytes are good.
        if (m_nFailFrom < GetBytes().size() && GetPosition() + nCount > m_nFailFrom) {
            // The position moves to the bad spot before the throw, so a caller that wants the good
            // bytes must seek back first.
            Seek(static_cast<std::int64_t>(std::min<std::size_t>(m_nFailFrom, GetBytes().size())), begin);
            throw CFileException(CFileException::generic, EIO, "read failed");
        }
        return CMemFile::Read(lpBuf, nCount);
    }
    // Failed reads count too, as the count goes up before the check.
    int nReads = 0;

private:
    std::size_t m_nFailFrom;
};

std::vector<BYTE> countingBytes(std::size_t n)
{
    std::vector<BYTE> bytes(n);
    // i * 7 alone repeats every 256 bytes; i / 251 breaks that, so data from the wrong block
    // shows. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 modulo 256.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
    return bytes;
}

}  // namespace

TEST(File, ReadAheadHandsOutTheFileAsItIsWithItsPositionAndSeeks)
{
    const std::vector<BYTE> bytes = countingBytes(3 * CReadAheadFile::nAhead + 123);
    // failFrom equals the size, so no read fails and the class serves only as a counter.
    FailingMemFile file(bytes, bytes.size());
    CReadAheadFile ahead(file);
    std::vector<BYTE> got;
    BYTE piece[700];
    // The sizes run 1, 39, 77 and so on, and stay within 1 to 700, so they fit the buffer and
    // cross the read-ahead pieces at uneven places. The first short read means the end.
    for (std::size_t n = 1;; n = (n + 37) % sizeof piece + 1) {
        const std::size_t read = ahead.Read(piece, n);
        got.insert(got.end(), piece, piece + read);
        EXPECT_EQ(ahead.GetPosition(), got.size());
        if (read < n)
            break;
    }
    EXPECT_EQ(got, bytes);
    EXPECT_LE(file.nReads, 5);  // four pieces and the end, not one read per call

    // A seek back from the bytes handed out lands where the caller counts.
    ahead.Seek(10, CFile::begin);
    ASSERT_EQ(ahead.Read(piece, 600), 600u);
    // The caller stands at 10 + 600 = 610, so this must give 510, even if the file beneath has
    // been read further.
    EXPECT_EQ(ahead.Seek(-100, CFile::current), 510u);
    ASSERT_EQ(ahead.Read(piece, 1), 1u);
    EXPECT_EQ(piece[0], bytes[510]);
    EXPECT_THROW(ahead.Write(piece, 1), CFileException);
}

TEST(File, ReadAheadReportsOnlyTheErrorsOfTheBytesAskedFor)
{
    const std::vector<BYTE> bytes = countingBytes(1000);
    {
        // The error lies beyond what is asked: the bytes come, no error.
        FailingMemFile file(bytes, 900);
        CReadAheadFile ahead(file);
        BYTE piece[512];
        // If reading ahead runs past byte 900, the file beneath throws though these 512 bytes are
        // good, so the wrapper must hold that error back. The next request reaches 1024, includes
        // the bad spot and must throw.
        ASSERT_EQ(ahead.Read(piece, 512), 512u);
        EXPECT_TRUE(std::equal(piece, piece + 512, bytes.begin()));
        EXPECT_EQ(ahead.GetPosition(), 512u);
        // Asking for bytes that include it fails as the file itself would.
        EXPECT_THROW(ahead.Read(piece, 512), CFileException);
    }
}
