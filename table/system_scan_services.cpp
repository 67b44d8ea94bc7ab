#include "table/header_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "table/dos_names.h"
#include "table/exceptions.h"

namespace {

class FileByteSource : public ByteSource {
public:
    FileByteSource(int fd, std::string path, const struct stat& info, bool leaveMappingToExit)
        : fd_(fd), path_(std::move(path)), size_(static_cast<std::uint64_t>(info.st_size)),
          id_(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)),
          leaveMappingToExit_(leaveMappingToExit)
    {
    }
    // A mapping is only ever made to be left to the process's exit (see
    // mapForReading): nothing to unmap here.
    ~FileByteSource() override { ::close(fd_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::size_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                fail();
        }
    }

    std::optional<std::uint64_t> sizeForReadsAt() override { return size_; }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity() override { return id_; }

    std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset) override
    {
        for (;;) {
            const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                fail();
        }
    }

    // Mapped rather than read, the pages the file cache holds are only
    // mapped, not copied: a third of the time a large header's search took.
    std::string_view mapForReading() override
    {
        // Only where the mapping is left to the process's end: unmapped
        // after the search, it cost more than reading (see header_scan.h).
        if (!leaveMappingToExit_ || size_ > SystemScanServices::nMaxMappedBytes)
            return {};
        if (mapping_ == nullptr && size_ > 0 && size_ <= SIZE_MAX) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
            if (at == MAP_FAILED)
                return {};
            mapping_ = static_cast<char*>(at);
        }
        return mapping_ == nullptr ? std::string_view() : std::string_view(mapping_, static_cast<std::size_t>(size_));
    }

private:
    [[noreturn]] void fail() const
    {
        const int error = errno;
        throw CFileException(CFileException::generic, error, "Cannot read " + path_ + ": " + std::strerror(error));
    }

    int fd_;
    std::string path_;
    std::uint64_t size_;
    std::pair<std::uint64_t, std::uint64_t> id_;
    bool leaveMappingToExit_;
    char* mapping_ = nullptr;
};

}  // namespace

std::optional<std::string> SystemScanServices::environment(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> SystemScanServices::entryNamedIgnoringCase(const std::string& directory,
                                                                      const std::string& name)
{
    return ::entryNamedIgnoringCase(directory, name);
}

std::unique_ptr<ByteSource> SystemScanServices::openForReading(const std::string& path)
{
    // O_NONBLOCK so that a FIFO opens at once instead of waiting for a writer;
    // it is then turned away with every other file that is not a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // A regular file reads the same either way; blocking reads leave no doubt.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FileByteSource>(fd, path, info, leaveMappingsToExit_);
}
