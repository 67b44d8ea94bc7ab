#include "index/header_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "index/expression.h"
#include "table/cores.h"

namespace {

SourceStamp stampFrom(const struct stat& info, const std::string& path, SourceStamp::Kind kind)
{
    SourceStamp s;
    s.kind = kind;
    s.path = path;
    s.id = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    s.size = static_cast<unsigned long long>(info.st_size);
    s.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return s;
}

// The directives a piece of definitions about 24 bytes long each holds.
constexpr std::size_t nPieceDirectives = nReadPiece / 24;

// Where the piece in data can end: after its last line end that no
// backslash (with or without a CR between) continues; 0 when there is none.
std::size_t pieceEnd(const char* data, std::size_t size)
{
    std::size_t at = size;
    while (at > 0) {
        const void* lf = ::memrchr(data, '\n', at);
        if (lf == nullptr)
            return 0;
        const std::size_t p = static_cast<const char*>(lf) - data;
        std::size_t before = p;
        if (before > 0 && data[before - 1] == '\r')
            --before;
        if (before == 0 || data[before - 1] != '\\')
            return p + 1;
        at = p;
    }
    return 0;
}

void parsePiece(DirectiveReader& reader, std::deque<std::string>& spelled, unsigned firstLine,
                std::vector<Directive, MappedAllocator<Directive>>& directives, HeaderFile& file)
{
    directives.clear();
    Directive d;
    std::size_t bytes = 0;
    std::size_t defines = 0;
    const char* lastConditions = nullptr;
    while (reader.next(d, spelled)) {
        d.line += firstLine - 1;
        bytes += d.name.size();
        // Only a definition that may have a number is ever listed with its
        // conditions: the others' are neither kept nor made (the COM
        // macros' groups, strings, types).
        if (d.kind == Directive::Kind::define && !d.functionLike && !d.valueTooLong && mayBeANumber(d.value))
            d.conditions = reader.conditionsOfLast(spelled);
        // The definitions of one #if group share one conditions text.
        if (!d.conditions.empty() && d.conditions.data() != lastConditions) {
            bytes += d.conditions.size();
            lastConditions = d.conditions.data();
        }
        // A body that pastes nothing is never read: a macro with parameters
        // is valued as one without its text, and only NAME(ARG)'s pasting
        // looks into such a body (for a ##). Most of a Windows tree's
        // function-like macros are COM calls, half of all its texts.
        if (d.kind == Directive::Kind::define && d.functionLike && d.value.find("##") == std::string_view::npos)
            d.value = {};
        bytes += d.value.size();
        defines += d.kind == Directive::Kind::define;
        directives.push_back(d);
    }
    // The piece's texts copied into one block of their exact size, and its
    // definitions into arrays of their exact size.
    file.text.reserve(bytes);
    const std::size_t total = file.definitions.size() + defines;
    file.definitions.reserve(total);
    file.lines.reserve(total);
    file.conditions.reserve(total);
    std::string_view sharedFrom;
    for (const Directive& one : directives) {
        const std::string_view name = file.text.keep(one.name);
        if (one.kind != Directive::Kind::define) {
            file.includes.push_back({static_cast<std::uint32_t>(file.definitions.size()), one.line, name, one.angled,
                                     one.kind == Directive::Kind::unclosedInclude});
            continue;
        }
        const std::string_view value = file.text.keep(one.value);
        file.definitions.emplace_back(name, value, one.functionLike, one.valueTooLong, one.fallback);
        file.lines.push_back(one.line);
        if (one.conditions.empty()) {
            file.conditions.push_back(0);
            continue;
        }
        if (one.conditions.data() != sharedFrom.data()) {
            sharedFrom = one.conditions;
            file.conditionTexts.push_back(file.text.keep(one.conditions));
        }
        file.conditions.push_back(static_cast<std::uint32_t>(file.conditionTexts.size()));
    }
}

// Whether the last directive of a file read in pieces is #endif, from its
// last bytes: an include guard is told by its #endif at the file's end.
bool endsWithEndif(int fd, off_t size)
{
    constexpr off_t nTail = 64 << 10;
    const off_t from = size > nTail ? size - nTail : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    if (n <= 0)
        return false;
    tail.resize(static_cast<std::size_t>(n));
    // From a line start, so that a '#' is judged by its whole line.
    const std::size_t lineStart = from == 0 ? 0 : tail.find('\n');
    return lineStart != std::string::npos && lastDirectiveIsEndif(std::string_view(tail).substr(lineStart));
}

}  // namespace

SourceStamp stampOf(const std::string& path, SourceStamp::Kind kind)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        SourceStamp absent;
        absent.kind = SourceStamp::Kind::absent;
        absent.path = path;
        return absent;
    }
    return stampFrom(info, path, kind);
}

bool stillStamped(const SourceStamp& stamp)
{
    struct stat info;
    if (::stat(stamp.path.c_str(), &info) != 0)
        return stamp.kind == SourceStamp::Kind::absent;
    return stamp.kind != SourceStamp::Kind::absent && stampFrom(info, stamp.path, stamp.kind) == stamp;
}

HeaderFile readHeaderFile(const std::string& path, PieceBuffer& buffer)
{
    HeaderFile file;
    file.stamp.path = path;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is
    // then refused with everything else that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.error = std::strerror(errno);
        return file;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        file.error = std::strerror(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.error = "not a regular file";
        ::close(fd);
        return file;
    }
    file.stamp = stampFrom(info, path, SourceStamp::Kind::file);
    if (buffer.size < nReadPiece) {
        buffer.bytes = mapBytes(nReadPiece);
        buffer.size = nReadPiece;
        // Room for the directives of most pieces at once: each growth would
        // be a fresh mapping and an unmapping. Only what is written is
        // resident.
        buffer.directives.reserve(nPieceDirectives);
    }
    char* const data = buffer.bytes.get();

    std::size_t held = 0;  // bytes of the buffer not yet parsed
    off_t offset = 0;
    unsigned line = 1;
    bool atEnd = false;
    // One reader for the whole file, so that the #if groups open at the end
    // of one piece still hold in the next.
    std::optional<DirectiveReader> reader;
    std::deque<std::string> spelled;
    while (!atEnd) {
        const ssize_t n = ::pread(fd, data + held, buffer.size - held, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            file.error = std::strerror(errno);
            ::close(fd);
            return file;
        }
        offset += n;
        held += static_cast<std::size_t>(n);
        // A file that shrinks while it is read just ends sooner. One that
        // has all the bytes its stamp says ends there, without the read that
        // would find nothing more (a system call per file): a file that grows
        // meanwhile no longer matches its stamp, and the next lookup reads
        // the tree again. A size of 0 says nothing (files of some file
        // systems): such a file is read to its end.
        atEnd = n == 0 || (info.st_size > 0 && offset >= info.st_size);
        if (!atEnd && held < buffer.size)
            continue;
        std::size_t end = atEnd ? held : pieceEnd(data, held);
        if (end == 0)
            end = held;  // one line longer than a piece: cut where the piece ends
        const std::string_view piece(data, end);
        if (!reader) {
            reader.emplace(piece);
            reader->giveConditionsWhenAsked();
            if (!atEnd)
                reader->setFileEndsWithEndif(endsWithEndif(fd, info.st_size));
        } else {
            reader->resume(piece);
        }
        parsePiece(*reader, spelled, line, buffer.directives, file);
        if (!atEnd)
            reader->keepOpenGroups(spelled);  // the buffer's bytes move next
        if (!atEnd)
            line += reader->lineEndsPassed();  // counted as it looked for the '#'s
        std::memmove(data, data + end, held - end);
        held -= end;
    }
    ::close(fd);
    // Read files wait for the walk, many at a time: each holds its
    // definitions in just their room, not in what the growing left.
    file.includes.shrink_to_fit();
    file.conditionTexts.shrink_to_fit();
    file.read = true;
    return file;
}

namespace {

// Each reading thread's heap grows in steps of this much while a tree is
// read, not of what one allocation needs: every step is an mprotect that
// takes the process's memory map lock from the other threads' page faults (a
// read of a large tree measured 40% faster). Pages not touched are never
// resident; the default comes back when the files are read.
constexpr int nHeapStep = 16 << 20;
constexpr int nDefaultHeapStep = 128 << 10;

}  // namespace

struct HeaderReadAhead::Slot {
    enum : int { waiting, reading, read, taken };
    std::atomic<int> state{waiting};
    HeaderFile file;
};

HeaderReadAhead::HeaderReadAhead(std::vector<std::string> paths, unsigned threads, FollowMaker makeFollow,
                                 const std::string& first)
    : paths_(std::move(paths)), slots_(new Slot[paths_.size()]), makeFollow_(std::move(makeFollow)),
      sizes_(new std::uint64_t[paths_.size()]), bySize_(paths_.size())
{
    if (const std::optional<std::size_t> at = find(first))
        wanted_.push_back(*at);
    wantedCount_ = wanted_.size();
    if (threads == 0)
        threads = std::clamp(usableCores(), 1u, 8u);  // more measured no faster
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, paths_.size()));
    largeAtOnce_ = std::max(1u, threads / 2);
    ::mallopt(M_TOP_PAD, nHeapStep);
    try {
        for (unsigned t = 0; t < threads; ++t)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No more threads to be had (memory, limits): take() reads the rest.
    }
}

HeaderReadAhead::~HeaderReadAhead()
{
    stop_ = true;  // threads stop after the file they are reading
    threads_.clear();
    ::mallopt(M_TOP_PAD, nDefaultHeapStep);
}

namespace {

// The paths a thread sizes at a time: a few stat calls, so that the
// threads share the sizing and the order is ready a fraction of a
// millisecond after they start.
constexpr std::size_t nSizedAtATime = 16;

// A file this large keeps a thread a few milliseconds.
constexpr std::uint64_t nLargeFile = 256 << 10;

// Files read before the definitions expected are judged from them.
constexpr std::size_t nJudgedFrom = 16;

}  // namespace

bool HeaderReadAhead::sizeSomePaths()
{
    const std::size_t parts = (paths_.size() + nSizedAtATime - 1) / nSizedAtATime;
    const std::size_t part = nextPart_.fetch_add(1, std::memory_order_relaxed);
    if (part >= parts)
        return false;
    const std::size_t until = std::min(paths_.size(), (part + 1) * nSizedAtATime);
    for (std::size_t i = part * nSizedAtATime; i < until; ++i) {
        struct stat info;
        sizes_[i] = ::stat(paths_[i].c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }
    if (partsSized_.fetch_add(1, std::memory_order_acq_rel) + 1 != parts)
        return true;
    // The last part sized: every size is there to be seen. The large files
    // first, largest first, those of one size in the paths' order; then the
    // others in the paths' order, the walk's.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        bySize_[i] = i;
        total += sizes_[i];
    }
    const auto small = std::stable_partition(bySize_.begin(), bySize_.end(),
                                             [&](std::size_t i) { return sizes_[i] >= nLargeFile; });
    std::sort(bySize_.begin(), small,
              [&](std::size_t a, std::size_t b) { return sizes_[a] != sizes_[b] ? sizes_[a] > sizes_[b] : a < b; });
    nLarge_ = static_cast<std::size_t>(small - bySize_.begin());
    nextSmall_.store(nLarge_, std::memory_order_relaxed);
    totalBytes_ = total;
    bySizeReady_.store(true, std::memory_order_release);
    return true;
}

// A large file unless as many threads as may are reading large files, then
// the next of the others; a large file again once the others are given out.
// Each position is given out once, so when none is left all are taken.
std::size_t HeaderReadAhead::nextBySize()
{
    if (nextLarge_.load(std::memory_order_relaxed) < nLarge_ &&
        readingLarge_.load(std::memory_order_relaxed) < largeAtOnce_)
        if (const std::size_t k = nextLarge_.fetch_add(1, std::memory_order_relaxed); k < nLarge_)
            return bySize_[k];
    if (const std::size_t k = nextSmall_.fetch_add(1, std::memory_order_relaxed); k < bySize_.size())
        return bySize_[k];
    if (const std::size_t k = nextLarge_.fetch_add(1, std::memory_order_relaxed); k < nLarge_)
        return bySize_[k];
    return paths_.size();
}

std::size_t HeaderReadAhead::nextToRead()
{
    if (stop_.load(std::memory_order_relaxed))
        return paths_.size();
    // The sizes first, a fraction of a millisecond shared by all: the
    // definitions expected are judged by them as soon as the walk begins.
    if (!bySizeReady_.load(std::memory_order_acquire) && sizeSomePaths())
        return nextToRead();
    // The lock only when something is wanted: in byte order, most files
    // are taken with no file's includes waiting.
    if (makeFollow_ && wantedCount_.load(std::memory_order_acquire) != 0) {
        const std::lock_guard lock(wantedLock_);
        while (!wanted_.empty()) {
            const std::size_t i = wanted_.back();
            wanted_.pop_back();
            wantedCount_.store(wanted_.size(), std::memory_order_relaxed);
            if (slots_[i].state.load(std::memory_order_relaxed) == Slot::waiting)
                return i;
        }
    }
    if (bySizeReady_.load(std::memory_order_acquire))
        return nextBySize();
    // The last sizes are being found: meanwhile a file in the paths' order
    // (each is given out once this way, so when none is left all are taken).
    return next_.fetch_add(1, std::memory_order_relaxed);
}

void HeaderReadAhead::copyIncludes(const HeaderFile& file, Includes& to) const
{
    to.includes.clear();
    to.names.clear();
    if (!makeFollow_ || !file.read)
        return;
    std::size_t bytes = 0;
    for (const HeaderInclude& d : file.includes)
        bytes += d.unclosed ? 0 : d.name.size();
    to.names.reserve(bytes);  // so that the views below stay where they point
    for (const HeaderInclude& d : file.includes) {
        if (d.unclosed)
            continue;
        to.includes.push_back(d);
        to.includes.back().name = std::string_view(to.names.data() + to.names.size(), d.name.size());
        to.names.append(d.name);
    }
}

void HeaderReadAhead::followIncludes(std::size_t i, Includes& from, const Follow& follow)
{
    if (from.includes.empty())
        return;
    from.paths.clear();
    follow(paths_[i], from.includes, from.paths);
    // Their positions found before the lock is taken.
    from.positions.clear();
    for (auto path = from.paths.rbegin(); path != from.paths.rend(); ++path)
        if (const std::optional<std::size_t> at = find(*path))
            from.positions.push_back(*at);
    if (from.positions.empty())
        return;
    const std::lock_guard lock(wantedLock_);
    for (const std::size_t at : from.positions)
        if (slots_[at].state.load(std::memory_order_relaxed) == Slot::waiting)
            wanted_.push_back(at);
    wantedCount_.store(wanted_.size(), std::memory_order_release);
}

// The first failure of any thread is kept for finish() to throw.
void HeaderReadAhead::noteFailure()
{
    const std::lock_guard lock(failureLock_);
    if (!failure_)
        failure_ = std::current_exception();
}

void HeaderReadAhead::stopOnFailure()
{
    noteFailure();
    stop_ = true;
}

void HeaderReadAhead::work()
{
    // The texts this thread keeps, apart from the arrays it makes beside
    // them (see KeptTextPool).
    KeptTextPool textPool;
    const KeptTextPool::Use usingPool(textPool);
    PieceBuffer buffer;
    Includes includes;
    Follow follow;
    if (makeFollow_) {
        try {
            follow = makeFollow_();
        } catch (...) {
            stopOnFailure();
            return;
        }
    }
    for (std::size_t i; (i = nextToRead()) < paths_.size();) {
        Slot& slot = slots_[i];
        int expected = Slot::waiting;
        if (!slot.state.compare_exchange_strong(expected, Slot::reading))
            continue;  // the caller or another thread took it first
        bool failed = false;
        const bool large = bySizeReady_.load(std::memory_order_acquire) && sizes_[i] >= nLargeFile;
        if (large)
            readingLarge_.fetch_add(1, std::memory_order_relaxed);
        try {
            slot.file = readHeaderFile(paths_[i], buffer);
            copyIncludes(slot.file, includes);
        } catch (...) {
            // The first failure is thrown again by finish(); the caller sees
            // the file as not read meanwhile.
            noteFailure();
            slot.file.read = false;
            slot.file.error = "out of memory";
            failed = true;
        }
        if (large)
            readingLarge_.fetch_sub(1, std::memory_order_relaxed);
        countRead(slot.file);
        slot.state.store(Slot::read);
        slot.state.notify_all();
        if (failed) {
            stop_ = true;
            return;
        }
        // Once the file is given out: a walk waiting for it need not wait
        // for the search too.
        try {
            followIncludes(i, includes, follow);
        } catch (...) {
            stopOnFailure();
            return;
        }
    }
}

void HeaderReadAhead::countRead(const HeaderFile& file)
{
    definitionsRead_.fetch_add(file.definitions.size(), std::memory_order_relaxed);
    bytesRead_.fetch_add(file.stamp.size, std::memory_order_relaxed);
    filesRead_.fetch_add(1, std::memory_order_release);
}

std::size_t HeaderReadAhead::definitionsExpected() const
{
    const std::size_t files = filesRead_.load(std::memory_order_acquire);
    const std::size_t definitions = definitionsRead_.load(std::memory_order_relaxed);
    if (files >= paths_.size())
        return definitions;
    // Judged once the sizes are known and a few files are read.
    const std::uint64_t bytes = bytesRead_.load(std::memory_order_relaxed);
    if (files < std::min(nJudgedFrom, paths_.size()) || !bySizeReady_.load(std::memory_order_acquire) ||
        totalBytes_ < bytes)
        return 0;
    // The rest judged by the files read, per file and per byte, by the
    // larger and a quarter more: the files read first are those the
    // includes lead to (many definitions per byte, few per file) and the
    // largest (the other way round), and a tree's arrays moved late cost
    // more than room never touched.
    const std::size_t filesLeft = paths_.size() - files;
    double rest = static_cast<double>(definitions) * static_cast<double>(filesLeft) / static_cast<double>(files);
    if (bytes > 0)
        rest = std::max(rest, static_cast<double>(definitions) * static_cast<double>(totalBytes_ - bytes) /
                                  static_cast<double>(bytes));
    return definitions + static_cast<std::size_t>(rest * 1.25);
}

std::optional<std::size_t> HeaderReadAhead::find(const std::string& path) const
{
    // paths are in byte order, as the tree's walk lists them.
    const auto at = std::lower_bound(paths_.begin(), paths_.end(), path);
    if (at != paths_.end() && *at == path)
        return static_cast<std::size_t>(at - paths_.begin());
    return std::nullopt;
}

HeaderFile HeaderReadAhead::take(std::size_t i)
{
    Slot& slot = slots_[i];
    int state = Slot::waiting;
    if (slot.state.compare_exchange_strong(state, Slot::taken)) {
        HeaderFile file = readHeaderFile(paths_[i], buffer_);
        countRead(file);
        if (makeFollow_) {
            if (!callersFollow_)
                callersFollow_ = makeFollow_();
            Includes includes;
            copyIncludes(file, includes);
            followIncludes(i, includes, callersFollow_);
        }
        return file;
    }
    if (state == Slot::taken)
        return readHeaderFile(paths_[i], buffer_);
    slot.state.wait(Slot::reading);
    HeaderFile file = std::move(slot.file);
    slot.state.store(Slot::taken);
    return file;
}

void HeaderReadAhead::finish()
{
    threads_.clear();
    ::mallopt(M_TOP_PAD, nDefaultHeapStep);
    if (failure_)
        std::rethrow_exception(failure_);
}

std::vector<HeaderFile> readHeaderFiles(const std::vector<std::string>& paths, unsigned threads)
{
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    HeaderReadAhead ahead(std::move(sorted), threads);
    std::vector<HeaderFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths)
        files.push_back(ahead.take(*ahead.find(path)));
    ahead.finish();
    return files;
}
