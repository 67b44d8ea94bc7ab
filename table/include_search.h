// Where the file an #include names is, looked for as a preprocessor looks:
// beside the including file for "x", then along INCLUDE, then in the
// directory of the header the reading began with; every part of the name
// matched exactly, or else ignoring case, as files copied from DOS are named.
#pragma once

#include <optional>
#include <shared_mutex>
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
    // whoever wants it, and the first to finish keeps it. (A thread that
    // waited for one being looked for waited, on a busy machine, for a
    // thread the scheduler had put aside.)
    std::optional<std::string> find(const std::string& fromDirectory, std::string_view name, bool angled);

private:
    // Whether a directory might hold an entry of a name ignoring case: its
    // names are read once, folded, so that the many includes a tree lacks
    // (compilers' own headers, other platforms') do not each cost a read of a
    // directory of a thousand and more entries. Which entry matches stays
    // entryNamedIgnoringCase's decision.
    class DirectoryNames {
    public:
        bool mightHold(const std::string& directory, std::string_view name);

    private:
        std::shared_mutex lock_;  // over names_; a listing is made outside it
        std::unordered_map<std::string, std::unordered_set<std::string>> names_;
    };

    std::optional<std::string> search(const std::string& fromDirectory, std::string_view name, bool angled);
    std::optional<std::string> lookUp(const std::string& directory, std::string_view name);

    std::vector<std::string> searchDirs_;
    DirectoryNames names_;
    std::shared_mutex foundLock_;  // over found_; a search is made outside it
    std::unordered_map<std::string, std::optional<std::string>> found_;
};
