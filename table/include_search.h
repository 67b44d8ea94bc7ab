// Where the file an #include names is, looked for as a preprocessor looks:
// beside the including file for "x", then along INCLUDE, then in the
// directory of the header the reading began with; every part of the name
// matched exactly, or else ignoring case, as files copied from DOS are named.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The directory of path ("" for a bare name, "/" for a file at the root).
std::string directoryOf(const std::string& path);

class IncludeSearch {
public:
    // rootDirectory, the directory of the file the reading began with, is
    // searched last, and not twice when includeDirs names it already.
    IncludeSearch(std::vector<std::string> includeDirs, const std::string& rootDirectory);

    // The path of the file that #include "name" (angled: <name>) means when
    // written in a file of fromDirectory; nullopt when no directory holds it.
    // An entry that is a dangling symbolic link is no file: the search goes
    // on to the next directory, as a preprocessor's open fails there and it
    // goes on. '\' separates the name's parts as '/' does.
    // Safe to call from several threads at once: a tree's reading threads
    // and its walk share one search, so that each name is mostly looked up
    // and each directory listed once for all of them (a search per thread
    // repeated the same stat calls and listings on every thread). Nobody
    // waits for another's search: a result not there yet is looked for by
    // whoever wants it, and the first to finish keeps it.
    std::optional<std::string> find(const std::string& fromDirectory, std::string_view name, bool angled);

private:
    // Results by name, for threads at once: in shards, each under a lock of
    // its own held only to find or keep an entry, so that threads seldom
    // meet at one (a single lock, even a readers' one, put the reading
    // threads to sleep hundreds of times a run). Nothing is made under a
    // lock; a kept entry never changes and is never removed, and a map's
    // elements stay where they are when it grows, so what get() gives stays
    // good.
    template <typename Value>
    class SharedResults {
    public:
        template <typename Make>
        const Value& get(const std::string& key, Make make)
        {
            Shard& shard = shards_[std::hash<std::string>{}(key) % nShards];
            {
                const std::lock_guard lock(shard.lock);
                if (const auto known = shard.results.find(key); known != shard.results.end())
                    return known->second;
            }
            Value made = make();
            const std::lock_guard lock(shard.lock);
            return shard.results.try_emplace(key, std::move(made)).first->second;
        }

    private:
        static constexpr std::size_t nShards = 64;
        struct alignas(64) Shard {
            std::mutex lock;
            std::unordered_map<std::string, Value> results;
        };
        std::array<Shard, nShards> shards_;
    };

    // Whether a directory might hold an entry of a name ignoring case: its
    // names are read once, folded, so that the many includes a tree lacks
    // (compilers' own headers, other platforms') do not each cost a read of a
    // directory of a thousand and more entries. Which entry matches stays
    // entryNamedIgnoringCase's decision.
    class DirectoryNames {
    public:
        bool mightHold(const std::string& directory, std::string_view name);

    private:
        SharedResults<std::unordered_set<std::string>> names_;
    };

    std::optional<std::string> search(const std::string& fromDirectory, std::string_view name, bool angled);
    std::optional<std::string> lookUp(const std::string& directory, std::string_view name);

    std::vector<std::string> searchDirs_;
    DirectoryNames names_;
    SharedResults<std::optional<std::string>> found_;
};
