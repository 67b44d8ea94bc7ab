#include "table/cache_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "table/archive.h"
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
    std::unique_ptr<CMapWordToOb> pMap = loadTable(file);
    file.Close();
    return pMap;
}

namespace {

[[noreturn]] void failFile(const char* action, const std::filesystem::path& path, int err)
{
    throw CFileException(fileCauseOfErrno(err), err,
                         std::string("cannot ") + action + " " + path.string() + ": " + std::strerror(err));
}

// A new file beside target, created by us alone (O_EXCL); 0666 lets the umask
// decide its permissions, as for any file the user creates.
std::pair<int, std::filesystem::path> createTemporaryBeside(const std::filesystem::path& target)
{
    static std::atomic<unsigned> nSerial{0};
    const auto nTime = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int nTry = 0;; ++nTry) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u.%llx", static_cast<long>(::getpid()),
                      nSerial.fetch_add(1), nTime & 0xFFFFFF);
        std::filesystem::path temp = target;
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {fd, temp};
        if (errno != EEXIST || nTry == 100)
            failFile("create", temp, errno);
    }
}

void syncDirectory(const std::filesystem::path& dir)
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
    auto [fd, temp] = createTemporaryBeside(path);
    try {
        CPosixFile file(fd, temp.string());
        storeTable(file, table);  // ends with fsync
        file.Close();
        if (::rename(temp.c_str(), path.c_str()) != 0)
            failFile("replace", path, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Once renamed, the new cache is complete and in place, and the old one is
    // gone: failing now would report a failure that did not happen. Syncing the
    // directory only makes the rename itself survive a crash; where it fails,
    // the worst case is the old cache after a crash, which is still a good cache.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    syncDirectory(dir);
}
