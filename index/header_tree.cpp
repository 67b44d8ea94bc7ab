#include "index/header_tree.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "index/header_file.h"
#include "table/cores.h"
#include "table/include_search.h"

namespace {

// The definitions the walk takes, copied into the tree's arrays in the order
// it hands them over, on a thread of their own when the tree is read whole
// (the copies and the fresh pages they fill were a third of the walk's own
// time); the walk meanwhile goes on to the next file. A file is freed by
// whichever of the two is done with it last.
class DefinitionCopier {
public:
    struct Stretch {
        std::shared_ptr<const HeaderFile> file;
        std::uint32_t fileIndex = 0;
        std::uint32_t conditionsBase = 0;
        std::size_t from = 0;
        std::size_t until = 0;
        std::size_t room = 0;  // the tree's arrays are given at least this room first
    };

    DefinitionCopier(HeaderTree& tree, bool onThread) : tree_(tree)
    {
        if (!onThread)
            return;
        try {
            thread_ = std::jthread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the stretches are copied as they come.
        }
    }
    ~DefinitionCopier() { stop(false); }

    void copy(Stretch stretch)
    {
        if (!thread_.joinable()) {
            copyNow(stretch);
            return;
        }
        handed_ += stretch.until - stretch.from;
        pending_.push_back(std::move(stretch));
        // In batches: a wake-up per stretch would cost more than the copy.
        if (pending_.size() >= nBatchStretches || handed_ >= nBatchDefinitions)
            handOver();
    }

    // Every stretch copied; throws what the copying met (std::bad_alloc).
    void finish()
    {
        stop(true);
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t nBatchStretches = 256;
    static constexpr std::size_t nBatchDefinitions = 16384;

    void handOver()
    {
        handed_ = 0;
        if (pending_.empty())
            return;
        {
            const std::lock_guard lock(lock_);
            if (queue_.empty())
                queue_.swap(pending_);
            else
                queue_.insert(queue_.end(), std::make_move_iterator(pending_.begin()),
                              std::make_move_iterator(pending_.end()));
        }
        pending_.clear();
        wake_.notify_one();
    }

    // handing: the stretches not yet handed over are handed over first
    // (not when the walk is given up: its tree is not kept).
    void stop(bool handing)
    {
        if (!thread_.joinable())
            return;
        if (handing)
            handOver();
        {
            const std::lock_guard lock(lock_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void work()
    {
        std::vector<Stretch> batch;
        for (;;) {
            {
                std::unique_lock lock(lock_);
                wake_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                batch.swap(queue_);
            }
            for (Stretch& s : batch) {
                if (!failure_) {
                    try {
                        copyNow(s);
                    } catch (...) {
                        failure_ = std::current_exception();  // read by finish() after the join
                    }
                }
                s.file.reset();
            }
            batch.clear();
        }
    }

    void copyNow(const Stretch& s)
    {
        if (s.room > tree_.definitions.capacity()) {
            tree_.definitions.reserve(s.room);
            tree_.places.reserve(s.room);
            tree_.conditions.reserve(s.room);
        }
        const HeaderFile& read = *s.file;
        const auto first = read.definitions.begin() + static_cast<std::ptrdiff_t>(s.from);
        tree_.definitions.insert(tree_.definitions.end(), first, first + static_cast<std::ptrdiff_t>(s.until - s.from));
        for (std::size_t i = s.from; i < s.until; ++i)
            tree_.places.push_back({s.fileIndex, read.lines[i]});
        for (std::size_t i = s.from; i < s.until; ++i)
            tree_.conditions.push_back(read.conditions[i] == 0 ? 0 : read.conditions[i] + s.conditionsBase);
    }

    HeaderTree& tree_;  // its definitions, places and conditions are this copier's till finish()
    std::vector<Stretch> pending_;  // the walk's, not yet handed over
    std::size_t handed_ = 0;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Stretch> queue_;
    bool done_ = false;
    std::exception_ptr failure_;
    std::jthread thread_;
};

struct Frame {
    std::size_t file;
    std::string directory;
    // Its definitions and includes, freed when the file ends and its
    // definitions are copied.
    std::shared_ptr<const HeaderFile> read;
    std::uint32_t conditionsBase = 0;  // where its conditions' texts start in the tree's, less one
    std::size_t nextDefinition = 0;
    std::size_t nextInclude = 0;
};

bool isHeaderName(std::string_view name)
{
    return name.size() > 2 && name[name.size() - 2] == '.' &&
           (name.back() == 'h' || name.back() == 'H');
}

std::string joinedPath(const std::string& directory, const char* name)
{
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

// A time stamp this close to the reading may still change within the same
// tick of the file system's clock without its stamp changing: such a stamp is
// kept as one no file carries, so the next lookup reads the tree again.
constexpr long long nRacyNs = 1'000'000'000LL;

long long nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

class Walk {
public:
    Walk(HeaderTree& tree, const std::vector<std::string>& includeDirs, const std::string& root, const TreeReading& how)
        : tree_(tree), search_(std::in_place, includeDirs, directoryOf(root)), includeDirs_(includeDirs), root_(root),
          how_(how), startNs_(nowNs())
    {
    }

    void run()
    {
        for (const std::string& dir : includeDirs_)
            stampDirectory(dir);
        if (how_.wholeTree)
            readAhead();
        std::string error;
        if (!readRoot(error))
            tree_.problems.push_back({IncludeProblem::Kind::unreadable, root_, false, IncludeProblem::none, 0, error});
        walkStack();
        if (how_.wholeTree)
            readTheRest();
        // While the copier thread copies the last batches (the walk hands
        // them over faster than they are copied, and would only wait): what
        // only the walk needed is freed now, not after the trim, which then
        // gives its memory back too, and the stamps are settled.
        letGo();
        settleRacyStamps();
        copier_.finish();
        if (how_.wholeTree) {
            // The files' arrays were made on the reading threads and freed
            // here: their memory stays with those threads' heaps unless it is
            // given back. Once, now that the reading threads are gone and
            // have taken their buffers with them (see PieceBuffer) and the
            // texts are kept apart (see KeptTextPool): a trim makes a call
            // per free chunk of every heap, each a flush of every core the
            // process runs on, and trims along the reading gave back next to
            // nothing before the reading threads ended.
            ::malloc_trim(0);
        }
    }

private:
    void settleRacyStamps()
    {
        for (SourceStamp& s : tree_.stamps)
            if (s.kind != SourceStamp::Kind::absent && s.modifiedNs > startNs_ - nRacyNs &&
                s.modifiedNs < startNs_ + nRacyNs)
                s.modifiedNs = -1;
    }

    // The walk's own tables, the read-ahead and the include search: about
    // 1.5-2 ms of frees when the walk is destroyed.
    void letGo()
    {
        ahead_.reset();  // before the search its threads used
        search_.reset();
        stack_ = {};
        seen_ = {};
        idsByPath_ = {};
        putBack_.clear();
        stampedDirs_ = {};
        failed_ = {};
        listedDirs_ = {};
        buffer_ = PieceBuffer();
    }

    // The directories whose listings the search and the walk depend on.
    void stampDirectory(const std::string& directory)
    {
        const std::string path = directory.empty() ? "." : directory;
        if (stampedDirs_.insert(path).second)
            tree_.stamps.push_back(stampOf(path, SourceStamp::Kind::directory));
    }

    // Every header of the tree read and parsed on all cores while the walk
    // goes on, which takes each in its own order: the files the includes
    // reach first, then the rest in byte order of their paths.
    void readAhead()
    {
        std::vector<std::string> paths;
        for (const std::string& dir : includeDirs_)
            listHeaders(dir, true, paths);
        const std::string rootDir = directoryOf(root_);
        const bool rootDirIsIncluded = std::any_of(includeDirs_.begin(), includeDirs_.end(), [&](const std::string& d) {
            return d == rootDir || d == rootDir + '/';
        });
        if (!rootDirIsIncluded)
            listHeaders(rootDir, false, paths);
        paths.push_back(root_);
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        // The read-ahead follows the includes as the walk will, by the walk's
        // own search (which the threads share: each name is looked up once
        // for all, and the walk mostly finds what the threads looked up
        // already), so the files the walk needs first are read first, on the
        // threads, rather than on this thread when it finds them not begun.
        ahead_ = std::make_unique<HeaderReadAhead>(
            std::move(paths), how_.threads,
            [this] {
                return [this](const std::string& path, const std::vector<HeaderInclude>& includes,
                              std::vector<std::string>& included) {
                    const std::string directory = directoryOf(path);
                    for (const HeaderInclude& d : includes)
                        if (std::optional<std::string> found = search_->find(directory, d.name, d.angled))
                            included.push_back(std::move(*found));
                };
            },
            root_);
    }

    void listHeaders(const std::string& directory, bool below, std::vector<std::string>& paths)
    {
        // Each directory once, even when a link or a second INCLUDE entry
        // leads to it again.
        const std::string path = directory.empty() ? "." : directory;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            stampDirectory(directory);
            return;
        }
        if (!listedDirs_.insert(FileIdentity{info.st_dev, info.st_ino}).second)
            return;
        stampDirectory(directory);
        std::vector<std::string> subdirectories;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const bool maybeDir = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
                if (isHeaderName(name))
                    paths.push_back(joinedPath(directory, entry->d_name));
                else if (below && maybeDir)
                    subdirectories.push_back(joinedPath(directory, entry->d_name));
            }
            ::closedir(dir);
        }
        // Links to directories are not followed: a link back up would make
        // the tree endless.
        std::sort(subdirectories.begin(), subdirectories.end());
        for (const std::string& sub : subdirectories) {
            struct stat subInfo;
            if (::lstat(sub.c_str(), &subInfo) == 0 && S_ISDIR(subInfo.st_mode))
                listHeaders(sub, true, paths);
        }
    }

    void walkStack()
    {
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            const HeaderFile& read = *frame.read;
            const std::vector<HeaderInclude>& includes = read.includes;
            const std::size_t until =
                frame.nextInclude < includes.size() ? includes[frame.nextInclude].before : read.definitions.size();
            if (frame.nextDefinition < until)
                takeDefinitions(frame, until);
            if (frame.nextInclude == includes.size()) {
                stack_.pop_back();
                continue;
            }
            const HeaderInclude d = includes[frame.nextInclude++];
            if (d.unclosed)
                tree_.problems.push_back(
                    {IncludeProblem::Kind::unclosed, std::string(d.name), d.angled, frame.file, d.line, {}});
            else
                include(frame, d);  // may grow the stack: frame is not used after it
        }
    }

    // The file's definitions up to until, as they were read.
    void takeDefinitions(Frame& frame, std::size_t until)
    {
        copier_.copy({frame.read, static_cast<std::uint32_t>(frame.file), frame.conditionsBase, frame.nextDefinition,
                      until, room_});
        frame.nextDefinition = until;
    }

    // The headers the includes did not reach, in byte order of their paths.
    void readTheRest()
    {
        for (const std::string& path : ahead_->paths()) {
            std::string error;
            if (failed_.count(path) != 0)
                continue;  // said already, where it was included or as the root
            if (readUnlessRead(path, error) == Entered::failed)
                tree_.problems.push_back(
                    {IncludeProblem::Kind::unreadable, path, false, IncludeProblem::none, 0, error});
            walkStack();
        }
        ahead_->finish();
    }

    void include(const Frame& from, const HeaderInclude& d)
    {
        const std::size_t file = from.file;
        IncludeProblem problem{IncludeProblem::Kind::missing, std::string(d.name), d.angled, file, d.line, {}};
        const std::optional<std::string> path = search_->find(from.directory, d.name, d.angled);
        if (!path) {
            tree_.problems.push_back(std::move(problem));
            return;
        }
        std::string error;
        switch (readUnlessRead(*path, error)) {
        case Entered::read:
        case Entered::alreadyRead:
            return;
        case Entered::tooDeep:
            problem.kind = IncludeProblem::Kind::tooDeep;
            break;
        case Entered::failed:
            problem.kind = IncludeProblem::Kind::unreadable;
            problem.detail = error;
            break;
        }
        tree_.problems.push_back(std::move(problem));
    }

    enum class Entered { read, alreadyRead, tooDeep, failed };

    // Enters the file at path unless it has been entered before, under this
    // name or another: a file included again, from inside itself or after it
    // ended, adds nothing a second time.
    Entered readUnlessRead(const std::string& path, std::string& error)
    {
        if (const auto known = idsByPath_.find(path); known != idsByPath_.end() && seen_.count(known->second) != 0)
            return Entered::alreadyRead;
        HeaderFile file = takeOrRead(path);
        if (!file.read) {
            error = file.error;
            failed_.insert(path);
            return Entered::failed;
        }
        const FileIdentity id = file.stamp.id;
        idsByPath_.emplace(path, id);
        if (seen_.count(id) != 0)
            return Entered::alreadyRead;
        // Only a file that would be read counts against the depth.
        if (stack_.size() >= nMaxIncludeDepth) {
            putBack_.emplace(path, std::move(file));  // may still be read from less deep
            return Entered::tooDeep;
        }
        seen_.insert(id);
        push(path, std::move(file));
        return Entered::read;
    }

    bool readRoot(std::string& error) { return readUnlessRead(root_, error) == Entered::read; }

    HeaderFile takeOrRead(const std::string& path)
    {
        if (const auto back = putBack_.find(path); back != putBack_.end()) {
            HeaderFile file = std::move(back->second);
            putBack_.erase(back);
            return file;
        }
        if (ahead_)
            if (const std::optional<std::size_t> at = ahead_->find(path))
                return ahead_->take(*at);
        return readHeaderFile(path, buffer_);
    }

    void push(const std::string& path, HeaderFile file)
    {
        makeRoom(file.definitions.size());
        tree_.files.push_back(path);
        tree_.stamps.push_back(file.stamp);
        tree_.text.adopt(std::move(file.text));
        const auto conditionsBase = static_cast<std::uint32_t>(tree_.conditionTexts.size() - 1);
        tree_.conditionTexts.insert(tree_.conditionTexts.end(), file.conditionTexts.begin(), file.conditionTexts.end());
        file.conditionTexts = {};
        const std::string directory = directoryOf(path);
        stampDirectory(directory);
        stack_.push_back({tree_.files.size() - 1, directory, std::make_shared<const HeaderFile>(std::move(file)),
                          conditionsBase, 0, 0});
    }

    // Room for a file's definitions: for as many as the read-ahead expects
    // of the whole tree when it is more, instead of doubling again and
    // again, each time with the old and the new array at once. While it
    // judges from the files read so far, it errs high: room never written
    // costs no memory (its pages are never touched), while too little costs
    // a copy of all taken so far.
    // The copier gives the arrays the room with the next stretch.
    void makeRoom(std::size_t more)
    {
        const std::size_t need = entered_ + more;
        entered_ = need;
        if (need <= room_)
            return;
        std::size_t room = std::max(need, room_ * 2);
        if (ahead_)
            room = std::max(room, ahead_->definitionsExpected());
        room_ = room;
    }

    HeaderTree& tree_;
    std::optional<IncludeSearch> search_;  // the walk's and the read-ahead's threads' (outlives ahead_)
    const std::vector<std::string>& includeDirs_;
    const std::string& root_;
    const TreeReading& how_;
    const long long startNs_;
    PieceBuffer buffer_;
    std::vector<Frame> stack_;
    std::unordered_set<FileIdentity, FileIdentityHash> seen_;
    std::unordered_map<std::string, FileIdentity> idsByPath_;
    std::unique_ptr<HeaderReadAhead> ahead_;
    std::unordered_map<std::string, HeaderFile> putBack_;  // read, but too deep where met
    std::unordered_set<std::string> stampedDirs_;
    std::unordered_set<std::string> failed_;
    std::unordered_set<FileIdentity, FileIdentityHash> listedDirs_;
    std::size_t entered_ = 0;  // the definitions of the files entered so far
    std::size_t room_ = 0;     // what the tree's arrays are to hold
    // On a thread of its own only with cores to spare beside the reading
    // threads and the walk (on two it measured slower than copying here);
    // the tree is the same either way.
    DefinitionCopier copier_{tree_,  // last: done first
                             how_.wholeTree && (how_.threads == 0 ? usableCores() : how_.threads) > 2};
};

}  // namespace

HeaderTree readHeaderTree(const std::string& root, const std::vector<std::string>& includeDirs,
                          const TreeReading& how)
{
    HeaderTree tree;
    Walk walk(tree, includeDirs, root, how);
    walk.run();
    return tree;
}
