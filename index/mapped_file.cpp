/*
 * Maps a regular file read-only and hands it out in a move-only owner that unmaps it when
 * destroyed. open() fills a local object and sets open_ last, so an early return gives one that
 * isOpen() reports as closed. On success error is left untouched.
 */
#include "index/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

MappedFile::~MappedFile()
{
    if (mapped_)
        ::munmap(const_cast<char*>(data_), size_);
}

// The source keeps its identity numbers but loses mapped_, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)), open_(std::exchange(other.open_, false)),
      device_(other.device_), inode_(other.inode_)
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // A self-move would otherwise unmap the bytes and leave data_ pointing at them.
    if (this != &other) {
        if (mapped_)
            ::munmap(const_cast<char*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        open_ = std::exchange(other.open_, false);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

MappedFile MappedFile::open(const std::string& path, std::string& error)
{
    MappedFile file;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is
    // then refused with everything else that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return file;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // Taken before close, which may change errno.
        error = std::strerror(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return file;
    }
    file.device_ = static_cast<unsigned long long>(info.st_dev);
    file.inode_ = static_cast<unsigned long long>(info.st_ino);
    // mmap rejects a length of zero, so an empty file counts as open with no mapping and an empty
    // text().
    if (info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        // The mapping outlives fd, which is closed below; MAP_POPULATE reads pages in now, sparing
        // most faults later.
        void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data == MAP_FAILED) {
            error = std::strerror(errno);
            ::close(fd);
            return file;
        }
        file.data_ = static_cast<const char*>(data);
        file.size_ = size;
        file.mapped_ = true;
    }
    ::close(fd);
    file.open_ = true;
    return file;
}
