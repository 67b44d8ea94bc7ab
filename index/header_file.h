// One header read for the index: read with pread(2) in pieces into a buffer
// its caller reuses, never mapped, so a file that someone truncates while it
// is read ends the reading early instead of the process (a mapping would raise
// SIGBUS), a tree of any number of files holds no mapping open, and a header
// of gigabytes costs one piece of buffer plus what is kept of it.
#pragma once

#include <cstdint>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "index/definitions.h"
#include "index/directive_reader.h"
#include "index/file_identity.h"
#include "index/kept_text.h"
#include "index/mapped_blocks.h"

// What a lookup checks to tell whether a kept index still describes the
// tree: each header read, each directory listed or searched, and each
// directory or file that was looked for and did not exist. A directory's
// modification time changes whenever an entry is added, removed or renamed in
// it, so its stamp stands for its listing.
struct SourceStamp {
    enum class Kind : std::uint32_t { file = 0, directory = 1, absent = 2 };
    Kind kind = Kind::file;
    std::string path;
    FileIdentity id;
    unsigned long long size = 0;
    long long modifiedNs = 0;  // nanoseconds since the epoch

    friend bool operator==(const SourceStamp&, const SourceStamp&) = default;
};

// The stamp of path now, as stat(2) (following links) sees it; absent when
// there is nothing there. kind says what was expected there (file or
// directory) and is kept when something is found.
SourceStamp stampOf(const std::string& path, SourceStamp::Kind kind);

// Whether path still carries stamp: its kind, identity, size and time alike.
bool stillStamped(const SourceStamp& stamp);

// An #include of a header as the file has it, and where it stands among the
// file's definitions.
struct HeaderInclude {
    std::uint32_t before = 0;  // the file's definitions before it
    std::uint32_t line = 0;
    std::string_view name;     // as written (see Directive)
    bool angled = false;
    bool unclosed = false;     // see Directive::Kind::unclosedInclude
};

// What the index keeps of a header's directives: its definitions in the form
// the tree keeps them (a third of a Directive's size: the files read ahead
// wait with them for the walk, and the walk takes them as they are).
struct HeaderFile {
    bool read = false;          // false: error says why
    std::string error;
    SourceStamp stamp;
    // In the order of the file. Names and values point into text; a macro
    // with parameters whose body pastes nothing (no ##) keeps no value,
    // since none is ever read.
    std::vector<Definition> definitions;
    std::vector<std::uint32_t> lines;       // beside definitions
    // Beside definitions: 0 outside any condition, else 1 + the index of
    // their conditions' text (see Directive) in conditionTexts. Kept only
    // for a definition whose text may be a number (mayBeANumber): no other
    // is ever listed with its conditions.
    std::vector<std::uint32_t> conditions;
    std::vector<std::string_view> conditionTexts;
    std::vector<HeaderInclude> includes;    // in the order of the file
    KeptText text;

    std::string_view conditionsOf(std::size_t i) const
    {
        return conditions[i] == 0 ? std::string_view() : conditionTexts[conditions[i] - 1];
    }
};

// Pieces of at most this many bytes are read at a time; each ends at a line
// end that no backslash continues, so a directive is cut only where a comment
// runs over the end of a piece of a file larger than one piece.
inline constexpr std::size_t nReadPiece = 1 << 20;

// The bytes of one piece, reused from file to file. Not filled with zeros
// when made: only the pages a file's bytes reach are ever touched.
// Both mapped (see MappedAllocator), so that a reading thread leaves nothing
// of them in its heap.
struct PieceBuffer {
    MappedBytes bytes;
    std::size_t size = 0;
    std::vector<Directive, MappedAllocator<Directive>> directives;  // of one piece, before they are kept
};

// Reads path's directives. A directory, FIFO or device is refused ("not a
// regular file") without ever waiting on it; a read error ends it with the
// system's text. buffer is the caller's, made nReadPiece long once.
HeaderFile readHeaderFile(const std::string& path, PieceBuffer& buffer);

// Headers read on threads while their user goes on with the ones read: the
// threads take the paths in their order, and take(i) gives the i-th,
// waiting for it when a thread is reading it, and reading it on the
// caller's own thread when none has begun it yet, so a user that needs the
// files in another order (a walk along includes) need not wait for all.
// What each file holds does not depend on which thread read it, nor on the
// order the threads read in.
class HeaderReadAhead {
public:
    // The paths that includes (of the file at path, in its order) lead to,
    // in that order.
    using Follow = std::function<void(const std::string& path, const std::vector<HeaderInclude>& includes,
                                      std::vector<std::string>& included)>;
    // A Follow for one thread, made on it: each thread follows with its own
    // (a search of its own, say), so that none waits for another's.
    using FollowMaker = std::function<Follow()>;

    // threads 0: one per core, up to 8. With makeFollow, a walk along
    // includes is read ahead of in its own order: first first, then, before
    // the others, the files that each file read includes, the first of the
    // latest file's first, as a walk depth first meets them. Of the others,
    // the large ones are read first, largest first (the sizes found by the
    // threads as they start), so that none is begun late and read on long
    // after the rest, by at most half the threads at a time; the others
    // meanwhile read the rest in the paths' order, the walk's, and are free
    // for the files the includes lead to.
    HeaderReadAhead(std::vector<std::string> paths, unsigned threads, FollowMaker makeFollow = {},
                    const std::string& first = {});
    ~HeaderReadAhead();
    HeaderReadAhead(const HeaderReadAhead&) = delete;
    HeaderReadAhead& operator=(const HeaderReadAhead&) = delete;

    const std::vector<std::string>& paths() const { return paths_; }

    // The position of path among paths(), if it is there.
    std::optional<std::size_t> find(const std::string& path) const;

    // The file at position i, read; a second take of the same i reads it again.
    HeaderFile take(std::size_t i);

    // The definitions the files will hold in all, judged from those read so
    // far, by the threads or by take(), to err high rather than low (exact
    // once all are read); 0 while too few are read to judge by, or the
    // files' sizes are not yet known.
    std::size_t definitionsExpected() const;
    // Whether every file has been read, so that the above is exact.
    bool allRead() const { return filesRead_.load(std::memory_order_relaxed) >= paths_.size(); }

    // Waits for the threads. Throws what a thread met (std::bad_alloc), its
    // files having been given out as not read.
    void finish();

private:
    struct Slot;
    void work();
    // Called in a catch block: the exception being handled.
    void noteFailure();
    void stopOnFailure();
    std::size_t nextToRead();
    std::size_t nextBySize();
    // Finds the sizes of a part of the paths, if a part is left; the thread
    // that finds the last puts the paths in order by size.
    bool sizeSomePaths();
    void countRead(const HeaderFile& file);
    // The includes of a file, copied so that they can be followed once the
    // file is given out.
    struct Includes {
        std::vector<HeaderInclude> includes;
        std::string names;  // what includes' names point into
        std::vector<std::string> paths;
        std::vector<std::size_t> positions;  // of paths, last first
    };
    void copyIncludes(const HeaderFile& file, Includes& to) const;
    void followIncludes(std::size_t i, Includes& from, const Follow& follow);

    std::vector<std::string> paths_;
    std::unique_ptr<Slot[]> slots_;
    FollowMaker makeFollow_;
    Follow callersFollow_;  // take()'s, made when first wanted
    // Positions the includes of files read lead to, the next to read last.
    std::vector<std::size_t> wanted_;
    std::mutex wantedLock_;
    std::atomic<std::size_t> wantedCount_{0};  // wanted_'s size, read without the lock
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};  // in the paths' order, after wanted_, till bySize_ is ready
    // The paths' sizes (0 where stat finds none), found a part at a time.
    std::unique_ptr<std::uint64_t[]> sizes_;
    std::atomic<std::size_t> nextPart_{0};
    std::atomic<std::size_t> partsSized_{0};
    // Positions: the large files, largest first, then the others in the
    // paths' order; made once all are sized.
    std::vector<std::size_t> bySize_;
    std::size_t nLarge_ = 0;
    std::atomic<bool> bySizeReady_{false};
    std::atomic<std::size_t> nextLarge_{0};
    std::atomic<std::size_t> nextSmall_{0};
    std::atomic<unsigned> readingLarge_{0};  // threads reading a large file now
    unsigned largeAtOnce_ = 1;
    std::uint64_t totalBytes_ = 0;  // of all the paths, with bySize_
    std::atomic<std::size_t> filesRead_{0};
    std::atomic<std::size_t> definitionsRead_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::exception_ptr failure_;
    std::mutex failureLock_;
    PieceBuffer buffer_;  // the caller's own
    std::vector<std::jthread> threads_;
};

// Each of paths read (on up to threads threads, 0: one per core), each
// result at its path's position.
std::vector<HeaderFile> readHeaderFiles(const std::vector<std::string>& paths, unsigned threads);
