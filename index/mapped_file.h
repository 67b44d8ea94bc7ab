// A header's bytes, mapped into memory: one system call for the whole file
// instead of a read loop, and nothing copied until a directive is found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens path when it is a regular file; a directory, FIFO or device is
    // refused without ever waiting on it. On failure the result is closed and
    // error says why ("not a regular file", or the system's text).
    static MappedFile open(const std::string& path, std::string& error);

    bool isOpen() const { return open_; }
    std::string_view text() const { return {data_, size_}; }

    // The file's identity, so that one file reached under two names is read once.
    unsigned long long device() const { return device_; }
    unsigned long long inode() const { return inode_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    bool open_ = false;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};
