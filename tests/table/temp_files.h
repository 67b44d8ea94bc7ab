// Helpers for tests on the real file system: whole-file reads and writes, a
// fresh directory, that directory as the current one with INCLUDE put back
// afterwards, and a count of open descriptors to show nothing was left open.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "table/types.h"
#include "tests/support/temp_dir.h"

namespace temp_files {

namespace fs = std::filesystem;

inline std::vector<BYTE> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

using test_support::makeTempDir;

// A fresh directory as the current directory, with INCLUDE unset, for one
// test; the old current directory and INCLUDE come back, and the directory
// goes, when it is destroyed.
class WorkDir {
public:
    explicit WorkDir(const std::string& stem) : dir_(makeTempDir(stem)), oldCwd_(fs::current_path())
    {
        fs::current_path(dir_);
        if (const char* include = std::getenv("INCLUDE"))
            oldInclude_ = include;
        ::unsetenv("INCLUDE");
    }
    ~WorkDir()
    {
        fs::current_path(oldCwd_);
        if (oldInclude_)
            ::setenv("INCLUDE", oldInclude_->c_str(), 1);
        else
            ::unsetenv("INCLUDE");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
    fs::path oldCwd_;
    std::optional<std::string> oldInclude_;
};

}  // namespace temp_files
