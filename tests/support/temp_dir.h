// A fresh folder of a test's own under /tmp, gone when the test is: the
// headers, caches and indexes a test writes never touch anything else.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

namespace fs = std::filesystem;

// A new empty directory under /tmp, its path without symbolic links.
inline fs::path makeTempDir(const std::string& stem)
{
    std::string pattern = "/tmp/msgscout-" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return fs::canonical(pattern);
}

class TempDir {
public:
    explicit TempDir(const std::string& stem) : dir_(makeTempDir(stem)) {}
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return dir_; }
    fs::path operator/(const fs::path& relative) const { return dir_ / relative; }

    // bytes as the file relative, its folders made as needed; its path.
    fs::path write(const fs::path& relative, const std::string& bytes) const
    {
        const fs::path file = dir_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    fs::path dir_;
};

}  // namespace test_support
