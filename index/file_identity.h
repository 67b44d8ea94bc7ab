// Which file a path names, so that a file reached under two names (a link,
// another letter case, "./a.h") is one file.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;

    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const
    {
        return std::hash<unsigned long long>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};
