// Stand-ins for the scan's surroundings: bytes handed out in chosen chunks, and
// an environment, file system and message channel held in memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "table/dos_names.h"
#include "table/exceptions.h"
#include "table/header_scan.h"

// Hands out content in chunks of the sizes chunkSize() asks for (never more
// than the reader's room), and can fail once it has handed out failAt bytes.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string content, std::function<std::size_t()> chunkSize = {})
        : content_(std::move(content)), chunkSize_(std::move(chunkSize))
    {
    }
    ~MemorySource() override
    {
        if (closed_)
            *closed_ = true;
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        ++reads_;
        if (failAt_ && position_ >= *failAt_)
            throw CFileException(CFileException::generic, 5, "Cannot read test header: I/O error");
        std::size_t n = std::min(size, content_.size() - position_);
        if (chunkSize_)
            n = std::min(n, std::max<std::size_t>(1, chunkSize_()));
        if (failAt_)
            n = std::min(n, *failAt_ - position_);
        std::memcpy(buffer, content_.data() + position_, n);
        position_ += n;
        return n;
    }

    std::optional<std::size_t> failAt_;
    bool* closed_ = nullptr;  // set true when the source goes
    int reads_ = 0;

private:
    std::string content_;
    std::function<std::size_t()> chunkSize_;
    std::size_t position_ = 0;
};

struct FakeFile {
    std::string content;
    std::optional<std::size_t> failAt;  // a read error once this many bytes are read
};

class FakeScanServices : public ScanServices {
public:
    std::map<std::string, std::string> env;
    std::set<std::string> entries;         // paths that exist, openable or not; relative ones in the current directory
    std::map<std::string, FakeFile> files; // the openable ones (each also exists)
    std::function<std::size_t()> chunkSize;

    std::vector<std::string> lookedUp;  // directory and name of each entry asked for
    std::vector<std::string> opened;
    std::vector<std::string> warnings;  // "text|caption|style"
    std::vector<std::string> traces;
    bool fileClosed = false;

    void addFile(const std::string& path, std::string content)
    {
        entries.insert(path);
        files[path] = FakeFile{std::move(content), std::nullopt};
    }

    std::optional<std::string> environment(const std::string& name) override
    {
        auto it = env.find(name);
        if (it == env.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, const std::string& name) override
    {
        lookedUp.push_back(directory + name);
        if (entries.count(directory + name) != 0)
            return name;
        // entries is in byte order, and within one directory so are the names.
        for (const std::string& entry : entries) {
            if (entry.size() <= directory.size() || entry.compare(0, directory.size(), directory) != 0)
                continue;
            const std::string rest = entry.substr(directory.size());
            if (rest.find('/') == std::string::npos && sameNameIgnoringCase(rest, name))
                return rest;
        }
        return std::nullopt;
    }
    std::unique_ptr<ByteSource> openForReading(const std::string& path) override
    {
        opened.push_back(path);
        auto it = files.find(path);
        if (it == files.end())
            return nullptr;
        auto source = std::make_unique<MemorySource>(it->second.content, chunkSize);
        source->failAt_ = it->second.failAt;
        source->closed_ = &fileClosed;
        return source;
    }
    void warn(const std::string& text, const std::string& caption, unsigned style) override
    {
        warnings.push_back(text + "|" + caption + "|" + std::to_string(style));
    }
    void trace(const std::string& line) override { traces.push_back(line); }
};

// The real environment, file system and files, with the warnings and the
// diagnostic lines kept for the test to read.
class RecordingSystemServices : public SystemScanServices {
public:
    void warn(const std::string& text, const std::string&, unsigned) override { warnings.push_back(text); }
    void trace(const std::string& line) override { traces.push_back(line); }

    std::vector<std::string> warnings;
    std::vector<std::string> traces;
};
