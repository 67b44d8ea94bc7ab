// The kept header indexes: one file per windows.h path and INCLUDE list (in
// its order) and reading, under $XDG_CACHE_HOME/msgscout/ (an absolute value
// only, as the XDG rules say; else ~/.cache/msgscout/). A lookup maps the kept
// file, checks it against every stamp it holds, and answers from it; a
// missing, stale, damaged or foreign one is built again and replaced at once
// by a rename, so a reader sees a whole index, old or new, and of two
// processes building at once the last rename wins with a whole index too.
// Nothing is ever needed from the folder: where it cannot be read or
// written, the answer comes from a fresh reading, and why it was not kept is
// told for -v.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "index/header_tree.h"
#include "index/index_file.h"

// What the table's scan of windows.h gave, to keep in the index beside what
// the index read: the table, and the stamps of every file and folder the
// scan depended on (taken before it read them).
struct ScannedTable {
    KeptTable table;
    std::vector<SourceStamp> stamps;
};

struct IndexRequest {
    std::string root;                      // windows.h, as the search found it
    std::vector<std::string> includeDirs;  // INCLUDE, in its order
    TreeReading how;
    // When given, called once whenever the index is built: its table is
    // kept with it (none when it gives none), its stamps checked with the
    // index's, so the table holds exactly when the index does. It runs on a
    // thread of its own beside the tree's reading (on the caller's, first,
    // when no thread can be had), so it must share nothing unguarded with
    // what the caller's other threads do meanwhile; the caller's own thread
    // is inside the build and does nothing else until it is over. What it
    // throws is thrown by the build.
    std::function<std::optional<ScannedTable>()> scanTable;
};

// The index an answer is given from: a kept file, mapped, or the bytes of a
// fresh reading. Lives as long as the view is used.
class AnswerIndex {
public:
    AnswerIndex(const AnswerIndex&) = delete;
    AnswerIndex& operator=(const AnswerIndex&) = delete;
    ~AnswerIndex();

    const IndexView& view() const { return view_; }
    // Everything in it, decoded (for those who need the whole struct).
    HeaderIndex decoded() const { return decodeIndex(bytes_).index; }

    // How it came: "kept" (a kept index was still true), "built and kept",
    // or "built, not kept: " and why.
    const std::string& how() const { return how_; }
    bool fromKeptFile() const { return mapped_ != nullptr; }

private:
    friend class IndexStore;
    AnswerIndex(IndexBytes bytes, std::string how);
    AnswerIndex(void* mapped, std::size_t size, std::string how);

    IndexBytes owned_;
    // A fresh build's own leftovers (the rows, the tree's kept text) being
    // freed beside the answer: joined with the index's end, so that a caller
    // which keeps the index until the process ends never waits for it.
    std::jthread freeing_;
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::string_view bytes_;
    IndexView view_;
    std::string how_;
};

// Kept indexes unused this long are removed by the next build.
inline constexpr long long nUnusedDays = 90;

class IndexStore {
public:
    // The folder from the environment's values (nullopt: unset), or nullopt
    // with why when there is none (no HOME and no absolute XDG_CACHE_HOME).
    static std::optional<std::string> folderFrom(const std::optional<std::string>& xdgCacheHome,
                                                 const std::optional<std::string>& home, std::string& why);

    // folder nullopt: nothing is kept, for the reason given.
    IndexStore(std::optional<std::string> folder, std::string whyNone = {});

    // The index of request: the kept one when it still holds, else a fresh
    // reading, kept when the folder allows. Throws std::bad_alloc when memory
    // runs out.
    std::unique_ptr<AnswerIndex> open(const IndexRequest& request);

    // A fresh reading, neither read from nor written to the folder.
    static std::unique_ptr<AnswerIndex> readAfresh(const IndexRequest& request, const std::string& why);

    // Removes every kept index; the number removed, or -1 with why.
    long forgetAll(std::string& why);

    // The file that keeps request's index ("" without a folder).
    std::string pathFor(const IndexRequest& request) const;

    // Validation's threads; 0: by the number of stamps and cores.
    void setThreads(unsigned threads) { threads_ = threads; }

private:
    std::optional<std::string> folder_;
    std::string whyNone_;
    unsigned threads_ = 0;
};

// The text an index's key holds: the root, INCLUDE's entries in order, the
// current directory where a relative path depends on it, and the reading.
std::string indexKey(const IndexRequest& request);

// Whether every stamp still holds, stat'ing on up to threads threads (0: as
// many as pay, by the count).
bool stampsHold(const IndexView& view, unsigned threads);
