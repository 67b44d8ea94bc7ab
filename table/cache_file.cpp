#include "table/cache_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "table/archive.h"
#include "table/dos_names.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/word_map.h"

std::unique_ptr<CMapWordToOb> loadTable(CFile& file)
{
    CArchive ar(file, CArchive::load);
    // The first object is read whole before its class is judged: a message
    // record cut short is a file that ends too soon (endOfFile), only a
    // complete one is the wrong object (badClass). Nothing nests deeper for
    // it: a record holds a text, and a table refuses any value but a record
    // as soon as its class is known.
    std::unique_ptr<CObject> pOb = ar.ReadObject(nullptr);
    if (!pOb)
        throw CArchiveException(CArchiveException::generic, "the file holds no message table");
    if (!pOb->IsKindOf(&CMapWordToOb::classCMapWordToOb))
        throw CArchiveException(CArchiveException::badClass,
                                std::string("the file holds a ") + pOb->GetRuntimeClass()->m_pszClassName +
                                    " where a CMapWordToOb belongs");
    ar.Close();
    return std::unique_ptr<CMapWordToOb>(static_cast<CMapWordToOb*>(pOb.release()));
}

void storeTable(CFile& file, CMapWordToOb& table)
{
    CArchive ar(file, CArchive::store);
    ar << &table;
    ar.Close();
}

std::unique_ptr<CMapWordToOb> loadCache(const std::filesystem::path& path)
{
    // Non-blocking, so that a FIFO of that name cannot hang the start; only a
    // regular file is a cache, anything else counts as missing like a file we
    // may not read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    CPosixFile file(fd, path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // The archive takes 512 bytes at a time; the file gives them from reads of
    // 64 KiB, one system call for a largest cache's 1,400 archive reads.
    CReadAheadFile readAhead(file);
    std::unique_ptr<CMapWordToOb> pMap = loadTable(readAhead);
    file.Close();
    return pMap;
}

std::string cacheFileInCurrentDirectory()
{
    return entryNamedIgnoringCase("", cacheFileName).value_or(cacheFileName);
}

namespace {

namespace fs = std::filesystem;

// Errors name the cache as the caller knows it, never the temporary file or a
// link's target, which the user did not ask for.
[[noreturn]] void failFile(const char* action, const fs::path& shown, int err)
{
    throw CFileException(fileCauseOfErrno(err), err,
                         std::string("cannot ") + action + " " + shown.string() + ": " + std::strerror(err));
}

// Linux follows at most 40 links in one lookup (MAXSYMLINKS), so a chain that
// the load could open, the store follows too, and one link more fails both.
constexpr int nMaxSymlinks = 40;

// The file a store replaces: path itself, or where its chain of symbolic links
// ends, so that a link the user made keeps pointing at the cache instead of
// being replaced by a regular file. A link's relative target counts from the
// link's directory; the result stays relative when path and the links are, so
// a current directory too long for an absolute path is no obstacle.
fs::path storeTarget(const fs::path& path)
{
    fs::path target = path;
    for (int nHops = 0;; ++nHops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        if (nHops == nMaxSymlinks)
            failFile("replace", path, ELOOP);
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            failFile("replace", path, errno);
        if (static_cast<std::size_t>(n) == buffer.size())  // grew since lstat: try again
            continue;
        const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
}

// "<name>.tmp<pid>.<serial>.<hex>": the temporary files this program makes
// beside name (see createTemporaryBeside). The pid, when the entry is one.
std::optional<pid_t> temporaryOwner(std::string_view entry, std::string_view name)
{
    const std::string prefix = std::string(name) + ".tmp";
    if (entry.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    entry.remove_prefix(prefix.size());
    auto run = [&entry](bool hex) {
        std::size_t n = 0;
        while (n < entry.size() && ((entry[n] >= '0' && entry[n] <= '9') || (hex && entry[n] >= 'a' && entry[n] <= 'f')))
            ++n;
        const std::string_view digits = entry.substr(0, n);
        entry.remove_prefix(n);
        return digits;
    };
    const std::string_view pid = run(false);
    if (pid.empty() || pid.size() > 9 || pid[0] == '0' || entry.empty() || entry[0] != '.')
        return std::nullopt;
    entry.remove_prefix(1);
    if (run(false).empty() || entry.empty() || entry[0] != '.')
        return std::nullopt;
    entry.remove_prefix(1);
    if (run(true).empty() || !entry.empty())
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

// A store that was killed leaves its temporary file behind. The next store
// removes those of target whose process is gone: only regular files of our
// exact pattern, never one of a process that still runs (a store going on in
// another copy) or whose life we cannot tell. A pid reused since is taken for
// alive, and its file waits for a later store.
void removeStaleTemporaries(const fs::path& target)
{
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::optional<pid_t> owner = temporaryOwner(entry->d_name, name);
        if (!owner || *owner == ::getpid() || ::kill(*owner, 0) == 0 || errno != ESRCH)
            continue;
        const fs::path stale = target.has_parent_path() ? dir / entry->d_name : fs::path(entry->d_name);
        struct stat st {};
        if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(stale.c_str());
    }
}

// A new file beside target, created by us alone (O_EXCL); 0666 lets the umask
// decide its permissions, as for any file the user creates.
std::pair<int, fs::path> createTemporaryBeside(const fs::path& target, const fs::path& shown)
{
    static std::atomic<unsigned> nSerial{0};
    const auto nTime = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int nTry = 0;; ++nTry) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u.%llx", static_cast<long>(::getpid()),
                      nSerial.fetch_add(1), nTime & 0xFFFFFF);
        fs::path temp = target;
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {fd, temp};
        if (errno != EEXIST || nTry == 100)
            failFile("create", shown, errno);
    }
}

void syncDirectory(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void storeCache(const std::filesystem::path& path, CMapWordToOb& table)
{
    const fs::path target = storeTarget(path);
    struct stat old {};
    const bool bExists = ::stat(target.c_str(), &old) == 0;
    // A link to a device or a FIFO (ln -s /dev/null msgscout.jnk, to keep no
    // cache) names no cache to rewrite: renaming over its end would replace
    // /dev/null itself, and for root that succeeds.
    if (bExists && !S_ISREG(old.st_mode) && target != path)
        throw CFileException(CFileException::invalidFile, 0,
                             "cannot replace " + path.string() + ": it is a link to something that is not a regular file");
    removeStaleTemporaries(target);
    const bool bReplacing = bExists && S_ISREG(old.st_mode);

    auto [fd, temp] = createTemporaryBeside(target, path);
    try {
        CPosixFile file(fd, path.string());
        // The new cache keeps the permissions the user gave the old one (not
        // set-id bits, which a cache never needs). Where the file system has no
        // modes to set, the umask's are as good a cache.
        if (bReplacing)
            ::fchmod(fd, old.st_mode & 0777);
        storeTable(file, table);  // ends with fsync
        file.Close();
        if (::rename(temp.c_str(), target.c_str()) != 0)
            failFile("replace", path, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Once renamed, the new cache is complete and in place, and the old one is
    // gone: failing now would report a failure that did not happen. Syncing the
    // directory only makes the rename itself survive a crash; where it fails,
    // the worst case is the old cache after a crash, which is still a good cache.
    syncDirectory(target.has_parent_path() ? target.parent_path() : fs::path("."));
}
