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
    char path[] = "/tmp/msgscout-file-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    CPosixFile file(fd, path);
    file.Write("abcdef", 6);
    file.Flush();
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.Seek(-4, CFile::current), 2u);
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
    EXPECT_EQ(fileFailure([&] { file.Write("cdef", 4); }, &err), CFileException::diskFull);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(file.GetBytes(), (std::vector<BYTE>{'a', 'b', 'c', 'd'}));
}

TEST(File, MemFileReadsFromItsBytesAndSeeksWithinRange)
{
    CMemFile file(std::vector<BYTE>{1, 2, 3, 4, 5});
    BYTE buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(file.Read(buffer, 8), 2u);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    EXPECT_EQ(file.Seek(-2, CFile::end), 3u);
    EXPECT_EQ(fileFailure([&] { file.Seek(-4, CFile::current); }), CFileException::badSeek);
    EXPECT_EQ(file.GetPosition(), 3u);
    file.Seek(7, CFile::begin);
    file.Write("x", 1);  // past the end: the gap is zeros
    EXPECT_EQ(file.GetBytes(), (std::vector<BYTE>{1, 2, 3, 4, 5, 0, 0, 'x'}));
}
