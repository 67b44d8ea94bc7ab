#include "index/index_store.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "table/cores.h"

namespace {

constexpr const char* nPrefix = "index-";
constexpr const char* nSuffix = ".msgscout";
constexpr const char* nTemporaryPrefix = ".index-";
constexpr long long nDaySeconds = 24 * 60 * 60;

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string currentDirectory()
{
    std::string dir(4096, '\0');
    while (::getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

bool isKeptIndexName(std::string_view name)
{
    const std::string_view prefix = nPrefix;
    const std::string_view suffix = nSuffix;
    return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

bool isTemporaryName(std::string_view name) { return name.rfind(nTemporaryPrefix, 0) == 0; }

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The cache folder (XDG_CACHE_HOME or ~/.cache) and our folder in it are made
// when missing, with the user's own permission bits, as the XDG rules ask;
// what lies above them must be there already, so that a HOME or
// XDG_CACHE_HOME naming a folder that does not exist is never made.
bool makeFolder(const std::string& folder, std::string& why)
{
    const std::size_t ours = folder.rfind('/');
    const std::size_t cache = ours == std::string::npos || ours == 0 ? std::string::npos : folder.rfind('/', ours - 1);
    const std::string above = cache == std::string::npos || cache == 0 ? std::string("/") : folder.substr(0, cache);
    struct stat info;
    if (::stat(above.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = "cannot make " + folder + ": " + above + " is no folder";
        return false;
    }
    // The cache folder, then ours in it.
    for (const std::string& part : {ours == std::string::npos ? std::string() : folder.substr(0, ours), folder}) {
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = systemError("cannot make " + part);
            return false;
        }
    }
    return true;
}

// A build removes kept indexes unused for nUnusedDays (a use sets the file's
// time) and temporary files that a killed build left a day ago or more.
void keepHouse(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const long long now = static_cast<long long>(std::time(nullptr));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const bool kept = isKeptIndexName(name);
        if (!kept && !isTemporaryName(name))
            continue;
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const long long age = now - static_cast<long long>(info.st_mtim.tv_sec);
        if (age > (kept ? nUnusedDays * nDaySeconds : nDaySeconds))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The file is written a megabyte a call: the whole of MinGW-w64's index
// (6.7 MB) in one call took 14-30 ms in one run of three and 2 ms in the
// others (ext4), in calls of 256 KB to 1 MB 2 ms in every run.
constexpr std::size_t nWriteChunk = std::size_t{1} << 20;

// The folder made and its housekeeping done: all that keeping a file needs
// before the file is there, so it is done beside the tree's reading. A
// folder made for a build that then fails (out of memory) holds nothing of
// it and is harmless: --forget-index removes it.
bool prepareFolder(const std::string& folder, std::string& why)
{
    if (!makeFolder(folder, why))
        return false;
    keepHouse(folder);
    return true;
}

// Bytes at an offset, from any thread.
bool writeAllAt(int fd, std::size_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), std::min(bytes.size(), nWriteChunk), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return true;
}

// A kept index being written beside its final name, in a folder
// prepareFolder made, and renamed over it. The parts the encoding has done
// are written while it makes the rest (6.0 of MinGW-w64's 6.7 MB), the rest
// once all is done. No fsync: a file cut short by a crash is refused by its
// size and built again, and a cache is not worth the wait. A file never
// finished is removed.
class KeptFile {
public:
    explicit KeptFile(const std::string& folder) : temporary_(folder + '/' + nTemporaryPrefix + "XXXXXX")
    {
        fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
        made_ = fd_ >= 0;
        if (!made_)
            failure_ = systemError("cannot write in " + folder);
    }
    ~KeptFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Bytes of the index at offset, final: written now.
    void writeAt(std::size_t offset, std::string_view bytes)
    {
        std::string failure;
        if (!writeAllAt(fd_, offset, bytes))
            failure = systemError("cannot write " + temporary_);
        const std::lock_guard lock(lock_);
        written_.emplace_back(offset, bytes.size());
        if (failure_.empty())
            failure_ = std::move(failure);
    }

    // What writeAt has not written of all, then the file renamed to path;
    // false with why.
    bool finish(std::string_view all, const std::string& path, std::string& why)
    {
        std::sort(written_.begin(), written_.end());
        std::size_t from = 0;
        for (const auto& [offset, size] : written_) {
            if (!failure_.empty())
                break;
            if (offset > from && !writeAllAt(fd_, from, all.substr(from, offset - from)))
                failure_ = systemError("cannot write " + temporary_);
            from = std::max(from, offset + size);
        }
        if (failure_.empty() && from < all.size() && !writeAllAt(fd_, from, all.substr(from)))
            failure_ = systemError("cannot write " + temporary_);
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && failure_.empty())
            failure_ = systemError("cannot write " + temporary_);
        if (failure_.empty() && ::rename(temporary_.c_str(), path.c_str()) != 0)
            failure_ = systemError("cannot rename to " + path);
        if (!failure_.empty()) {
            if (made_)
                ::unlink(temporary_.c_str());
            why = failure_;
            return false;
        }
        return true;
    }

private:
    std::string temporary_;
    int fd_ = -1;
    bool made_ = false;
    std::mutex lock_;
    // The offset and size of each part written.
    std::vector<std::pair<std::size_t, std::size_t>> written_;
    std::string failure_;  // the first
};

std::string hexOf(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace

// Bytes just encoded here carry no sums worth checking: those are for a file
// that may have changed on disk.
AnswerIndex::AnswerIndex(IndexBytes bytes, std::string how)
    : owned_(std::move(bytes)), bytes_(owned_.view()), view_(IndexView::open(bytes_, false)), how_(std::move(how))
{
}

AnswerIndex::AnswerIndex(void* mapped, std::size_t size, std::string how)
    : mapped_(mapped), mappedSize_(size), bytes_(static_cast<const char*>(mapped), size),
      view_(IndexView::open(bytes_)), how_(std::move(how))
{
}

AnswerIndex::~AnswerIndex()
{
    if (mapped_ != nullptr)
        ::munmap(mapped_, mappedSize_);
}

std::string indexKey(const IndexRequest& request)
{
    std::string key = "msgscout header index\nroot ";
    key += request.root;
    bool relative = !isAbsolute(request.root);
    for (const std::string& dir : request.includeDirs) {
        key += "\ninclude ";
        key += dir;
        relative |= !isAbsolute(dir);
    }
    if (relative) {
        key += "\nfrom ";
        key += currentDirectory();
    }
    key += request.how.wholeTree ? "\nwhole tree\n" : "\nincluded only\n";
    return key;
}

namespace {

// Checks stamps one after another, each file's stat made from its
// directory's descriptor when the one before was in the same directory (as
// most are: the walk's files come by directory): the path is not walked
// again from the root for each. Paths are put together in buffers of its
// own: a helper thread that allocates gets a heap of its own, made and
// trimmed with maps that cost the other cores a flush each.
class StampChecker {
public:
    ~StampChecker()
    {
        if (dirFd_ >= 0)
            ::close(dirFd_);
    }

    bool holds(const IndexView::StampView& s)
    {
        struct stat info;
        if (!statOf(s.path, info))
            return s.kind == SourceStamp::Kind::absent;
        if (s.kind == SourceStamp::Kind::absent)
            return false;
        const long long ns = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
        return static_cast<unsigned long long>(info.st_dev) == s.id.device &&
               static_cast<unsigned long long>(info.st_ino) == s.id.inode &&
               static_cast<unsigned long long>(info.st_size) == s.size && ns == s.modifiedNs;
    }

private:
    static constexpr std::size_t nPathBuffer = 4096;

    // path with a NUL after it, in buffer when it fits, else in a string.
    static const char* terminated(std::string_view path, char* buffer, std::string& longer)
    {
        if (path.size() < nPathBuffer) {
            std::memcpy(buffer, path.data(), path.size());
            buffer[path.size()] = '\0';
            return buffer;
        }
        longer.assign(path);
        return longer.c_str();
    }

    bool statOf(std::string_view path, struct stat& info)
    {
        std::string longer;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size())
            return ::stat(terminated(path, path_, longer), &info) == 0;
        const std::string_view directory = path.substr(0, slash);
        if (dirFd_ < 0 || directory != std::string_view(dir_, dirSize_)) {
            if (dirFd_ >= 0)
                ::close(dirFd_);
            dirFd_ = -1;
            dirSize_ = 0;
            if (directory.size() < nPathBuffer) {
                std::memcpy(dir_, directory.data(), directory.size());
                dir_[directory.size()] = '\0';
                dirSize_ = directory.size();
                dirFd_ = ::open(dir_, O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
        }
        if (dirFd_ < 0)
            return ::stat(terminated(path, path_, longer), &info) == 0;
        return ::fstatat(dirFd_, terminated(path.substr(slash + 1), path_, longer), &info, 0) == 0;
    }

    char dir_[nPathBuffer];
    std::size_t dirSize_ = 0;
    char path_[nPathBuffer];
    int dirFd_ = -1;
};

}  // namespace

namespace {

// One check of every stamp, shared by the threads that take part: each
// takes small batches until none is left or one fails. A thread counts
// itself in before it takes a batch and out when it is done, so once the
// batches are all taken (or the check has failed and the rest is taken
// away) and none is counted in, no thread reads the view again: the caller
// may go on without waiting for threads that have yet to run at all.
struct StampJob {
    const IndexView* view = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> working{0};
    std::atomic<bool> holds{true};

    void take()
    {
        // Small batches: a thread that loses its core on a busy machine
        // holds up the answer by no more than a few stats.
        constexpr std::size_t nBatch = 16;
        StampChecker checker;
        for (;;) {
            working.fetch_add(1);
            const std::size_t first = next.fetch_add(nBatch);
            if (first >= count) {
                leave();
                return;
            }
            for (std::size_t i = first; i < std::min(count, first + nBatch); ++i)
                if (!checker.holds(view->stampView(i))) {
                    holds = false;
                    next.store(count);  // what is left is not needed
                    leave();
                    return;
                }
            leave();
        }
    }

    void leave()
    {
        if (working.fetch_sub(1) == 1)
            working.notify_all();
    }

    // After the caller's own share: until no thread is counted in.
    void waitForTheOthers()
    {
        for (unsigned n = working.load(); n != 0; n = working.load())
            working.wait(n);
    }
};

// Helper threads on stacks of our own, kept for the life of the process. A
// thread on a stack the C library made gives its stack's pages back as it
// ends (madvise), and on a machine of many cores that costs a flush of every
// core the process ran on: measured, more than the stats the thread made. A
// stack of ours is left as it is. The threads of one check are joined by the
// next check, before their stacks are used again, or never: a process ends
// its threads as it ends. A check that finds the stacks taken (another
// thread's check under way) checks on its own thread.
class StampThreads {
public:
    StampThreads(unsigned count, StampJob*& job) : held_(busy().try_lock())
    {
        if (!held_ || count == 0)
            return;
        for (unsigned t = 0; t < started(); ++t)
            ::pthread_join(threads()[t], nullptr);
        started() = 0;
        // The helpers joined, the job they shared is no one's any more.
        delete lastJob();
        lastJob() = job;
        job = nullptr;
        count = std::min<unsigned>(count, nMaxThreads);
        for (unsigned t = 0; t < count; ++t) {
            pthread_attr_t attr;
            if (::pthread_attr_init(&attr) != 0)
                break;
            const bool made = ::pthread_attr_setstack(&attr, stacks()[t], nStackSize) == 0 &&
                              ::pthread_create(&threads()[t], &attr, &run, lastJob()) == 0;
            ::pthread_attr_destroy(&attr);
            if (!made)
                break;  // no more threads to be had: those there are check it all
            ++started();
        }
    }
    ~StampThreads()
    {
        if (held_)
            busy().unlock();
    }
    StampThreads(const StampThreads&) = delete;
    StampThreads& operator=(const StampThreads&) = delete;

private:
    static constexpr unsigned nMaxThreads = 16;
    static constexpr std::size_t nStackSize = 256 * 1024;

    // The helper frees nothing either: a thread's first free, as its first
    // allocation, makes it a heap of its own.
    static void* run(void* argument)
    {
        static_cast<StampJob*>(argument)->take();
        return nullptr;
    }
    // The job the helpers last started took part in: it may still be read by
    // one that has yet to run, so it lives until they are joined (by the
    // next check) or the process ends.
    static StampJob*& lastJob()
    {
        static StampJob* job = nullptr;
        return job;
    }
    static std::mutex& busy()
    {
        static std::mutex m;
        return m;
    }
    static unsigned& started()
    {
        static unsigned n = 0;
        return n;
    }
    static pthread_t* threads()
    {
        static pthread_t all[nMaxThreads];
        return all;
    }
    // Untouched pages of it cost nothing.
    using Stack = char[nStackSize];
    static Stack* stacks()
    {
        alignas(64) static Stack all[nMaxThreads];
        return all;
    }

    bool held_;
};

}  // namespace

bool stampsHold(const IndexView& view, unsigned threads)
{
    const std::size_t n = view.stampCount();
    // A thread costs about as much to start as a few hundred stats.
    constexpr std::size_t nPerThread = 256;
    // Up to one a core, but on two or three cores up to four: pinned to two,
    // four threads checked MinGW-w64's folder in 0.84 of the time two took
    // (whole processes, paired); on one core, one alone (four took 1.4 times).
    const unsigned cores = usableCores();
    if (threads == 0)
        threads = static_cast<unsigned>(std::clamp<std::size_t>(
            n / nPerThread, 1, cores == 1 ? 1u : std::max(cores, 4u)));
    // Owned here until helpers share it, then by them (see StampThreads).
    auto* owned = new StampJob;
    StampJob& job = *owned;
    job.view = &view;
    job.count = n;
    {
        const StampThreads helpers(threads - 1, owned);
        job.take();
    }
    job.waitForTheOthers();
    const bool holds = job.holds;
    delete owned;  // null once the helpers share it
    return holds;
}

std::optional<std::string> IndexStore::folderFrom(const std::optional<std::string>& xdgCacheHome,
                                                  const std::optional<std::string>& home, std::string& why)
{
    if (xdgCacheHome && isAbsolute(*xdgCacheHome))
        return *xdgCacheHome + "/msgscout";
    if (home && isAbsolute(*home))
        return *home + "/.cache/msgscout";
    why = "no HOME, and no absolute XDG_CACHE_HOME, to keep it in";
    return std::nullopt;
}

IndexStore::IndexStore(std::optional<std::string> folder, std::string whyNone)
    : folder_(std::move(folder)), whyNone_(std::move(whyNone))
{
}

std::string IndexStore::pathFor(const IndexRequest& request) const
{
    if (!folder_)
        return {};
    return *folder_ + '/' + nPrefix + hexOf(sumOfBytes(indexKey(request))) + nSuffix;
}

namespace {

// A stamp this close to the scan may still change within the same tick of
// the file system's clock without its stamp changing: it is kept as one no
// file carries, as the tree's reading does with its own.
constexpr long long nRacyNs = 1'000'000'000LL;

long long nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The table's stamps join the tree's; one the tree holds already, alike, is
// checked once.
void addStamps(std::vector<SourceStamp>& stamps, std::vector<SourceStamp> more, long long startNs)
{
    std::unordered_map<std::string_view, std::size_t> byPath;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        byPath.emplace(stamps[i].path, i);
    std::vector<SourceStamp> added;
    for (SourceStamp& s : more) {
        if (s.kind != SourceStamp::Kind::absent && s.modifiedNs > startNs - nRacyNs && s.modifiedNs < startNs + nRacyNs)
            s.modifiedNs = -1;
        const auto known = byPath.find(s.path);
        if (known == byPath.end() || !(stamps[known->second] == s))
            added.push_back(std::move(s));
    }
    byPath.clear();
    for (SourceStamp& s : added)
        stamps.push_back(std::move(s));
}

// Work that needs nothing of the tree's reading, on a thread of its own
// beside it: the table's scan of windows.h and its includes (15-20 ms of
// this thread's time on MinGW-w64's tree when it ran first). Where no thread
// can be had, or the work is too little to pay for one (no scan: a thread
// costs about what the folder's housekeeping does), it runs here at once,
// before the reading, as it always did. What it throws is carried to join()
// and thrown there. The caller joins before it writes anything, so the
// work's words on its streams come out where they came before.
class BesideTheReading {
public:
    BesideTheReading(std::function<void()> work, bool worthAThread) : work_(std::move(work))
    {
        if (!worthAThread) {
            work_();
            return;
        }
        try {
            thread_ = std::thread([this] {
                try {
                    work_();
                } catch (...) {
                    failure_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            work_();
        } catch (const std::bad_alloc&) {
            work_();
        }
    }
    BesideTheReading(const BesideTheReading&) = delete;
    BesideTheReading& operator=(const BesideTheReading&) = delete;
    // Only on the way out of a failure of the caller's, which join() did not
    // see: the work must be over before what it uses goes.
    ~BesideTheReading()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // Once the work is done; throws what it threw.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::function<void()> work_;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The index of request as it stands now, with the table its scan gives;
// alsoBeside (when given) runs beside the reading after the scan.
StoredIndexViews buildStored(const IndexRequest& request, const std::function<void()>& alsoBeside = {})
{
    StoredIndexViews stored;
    const long long startNs = nowNs();
    std::optional<ScannedTable> scanned;
    BesideTheReading beside([&] {
        if (request.scanTable)
            scanned = request.scanTable();
        if (alsoBeside)
            alsoBeside();
    }, static_cast<bool>(request.scanTable));
    // Once the scan is over, its stamps join the tree's, and all are put in
    // order: a millisecond and more, done beside the index's making (on a
    // thread of its own; here after it when none can be had). What the scan
    // or this throws is carried back.
    auto stampsInOrder = [&] {
        beside.join();
        if (scanned) {
            addStamps(stored.stamps, std::move(scanned->stamps), startNs);
            stored.table = std::move(scanned->table);
        }
        // By directory, so that a lookup's check stats them from few directory
        // descriptors (the walk meets them by includes, from directory to directory).
        std::stable_sort(stored.stamps.begin(), stored.stamps.end(), [](const SourceStamp& a, const SourceStamp& b) {
            return std::string_view(a.path).substr(0, a.path.rfind('/') + 1) <
                   std::string_view(b.path).substr(0, b.path.rfind('/') + 1);
        });
    };
    std::exception_ptr stampsFailure;
    std::thread stamping;
    try {
        HeaderTree tree = readHeaderTree(request.root, request.includeDirs, request.how);
        stored.key = indexKey(request);
        stored.stamps = std::move(tree.stamps);
        try {
            stamping = std::thread([&] {
                try {
                    stampsInOrder();
                } catch (...) {
                    stampsFailure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
        stored.index = indexHeaderTreeViews(std::move(tree));
    } catch (...) {
        // A failure of the scan's came first on one thread: the reading had
        // not begun. It is thrown in place of the reading's.
        if (stamping.joinable()) {
            stamping.join();
            if (stampsFailure)
                std::rethrow_exception(stampsFailure);
            throw;
        }
        beside.join();
        throw;
    }
    if (stamping.joinable())
        stamping.join();
    else
        stampsInOrder();
    if (stampsFailure)
        std::rethrow_exception(stampsFailure);
    return stored;
}

}  // namespace

namespace {

// The rows and the tree's kept text they point into, freed on a thread of
// their own while the file is kept and the answer made: the freeing took
// longer than the keeping, and the answer waited for it. Freed here when no
// thread can be had.
std::jthread freedBeside(StoredIndexViews stored)
{
    try {
        return std::jthread([old = std::move(stored)]() mutable { old = {}; });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace

std::unique_ptr<AnswerIndex> IndexStore::readAfresh(const IndexRequest& request, const std::string& why)
{
    StoredIndexViews stored = buildStored(request);
    std::unique_ptr<AnswerIndex> built(new AnswerIndex(encodeIndexBytes(stored), why));
    built->freeing_ = freedBeside(std::move(stored));
    return built;
}

std::unique_ptr<AnswerIndex> IndexStore::open(const IndexRequest& request)
{
    if (!folder_)
        return readAfresh(request, "built, not kept: " + whyNone_);
    const std::string path = pathFor(request);
    std::string stale = "built and kept";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped != MAP_FAILED) {
            try {
                std::unique_ptr<AnswerIndex> kept(new AnswerIndex(mapped, size, "kept"));
                if (kept->view().key() != indexKey(request)) {
                    stale = "built and kept (the kept file was of another tree)";
                } else if (stampsHold(kept->view(), threads_)) {
                    // A use keeps it from the housekeeping; once a day is enough.
                    if (std::time(nullptr) - info.st_mtim.tv_sec > nDaySeconds)
                        ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
                    return kept;
                } else {
                    stale = "built and kept (a header or folder had changed)";
                }
            } catch (const IndexRefused& refused) {
                // The constructor threw: the mapping is still ours to undo.
                ::munmap(mapped, size);
                stale = std::string("built and kept (the kept file was refused: ") + refused.what() + ")";
            }
        }
    } else if (fd >= 0) {
        ::close(fd);
    }
    std::string why;
    bool ready = false;
    StoredIndexViews stored = buildStored(request, [&] { ready = prepareFolder(*folder_, why); });
    std::optional<KeptFile> file;
    if (ready)
        file.emplace(*folder_);
    IndexBytes bytes =
        file && file->isOpen()
            ? encodeIndexBytes(stored, [&](std::size_t offset, std::string_view part) { file->writeAt(offset, part); })
            : encodeIndexBytes(stored);
    std::jthread freeing = freedBeside(std::move(stored));
    if (!ready || !file->finish(bytes.view(), path, why))
        stale = "built, not kept: " + why;
    std::unique_ptr<AnswerIndex> built(new AnswerIndex(std::move(bytes), stale));
    built->freeing_ = std::move(freeing);
    return built;
}

long IndexStore::forgetAll(std::string& why)
{
    // Without a folder to keep indexes in, none can have been kept.
    if (!folder_)
        return 0;
    DIR* dir = ::opendir(folder_->c_str());
    if (dir == nullptr) {
        if (errno == ENOENT)
            return 0;
        why = systemError("cannot read " + *folder_);
        return -1;
    }
    long removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!isKeptIndexName(name) && !isTemporaryName(name))
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            removed += isKeptIndexName(name) ? 1 : 0;
        } else if (why.empty()) {
            why = systemError("cannot remove " + *folder_ + '/' + std::string(name));
        }
    }
    ::closedir(dir);
    if (!why.empty())
        return -1;
    ::rmdir(folder_->c_str());  // only when nothing else is in it
    return removed;
}
