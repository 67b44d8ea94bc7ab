#include "table/include_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "table/char_class.h"
#include "table/dos_names.h"

namespace {

// A directory and a name joined as the header search joins INCLUDE entries:
// directly after a separator or a drive's colon, else with '/'.
std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    const char last = directory.back();
    if (last == '/' || last == '\\' || last == ':')
        return directory + name;
    return directory + '/' + name;
}

std::string folded(std::string_view name)
{
    std::string f(name);
    for (char& c : f)
        c = asciiLower(c);
    return f;
}

// An entry that is there but leads nowhere: a symbolic link whose target is
// missing. Any other failure to reach the file (a loop of links, no
// permission) is left for the open to report.
bool dangles(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IncludeSearch::DirectoryNames::mightHold(const std::string& directory, std::string_view name)
{
    const std::unordered_set<std::string>& names = names_.get(directory, [&] {
        std::unordered_set<std::string> listed;
        if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                listed.insert(folded(entry->d_name));
            ::closedir(dir);
        }
        return listed;
    });
    return names.count(folded(name)) != 0;
}

IncludeSearch::IncludeSearch(std::vector<std::string> includeDirs, const std::string& rootDirectory)
    : searchDirs_(std::move(includeDirs))
{
    if (std::find(searchDirs_.begin(), searchDirs_.end(), rootDirectory) == searchDirs_.end() &&
        std::find(searchDirs_.begin(), searchDirs_.end(), rootDirectory + '/') == searchDirs_.end())
        searchDirs_.push_back(rootDirectory);
}

// Headers include the same few files again and again (every MinGW-w64 header
// includes _mingw.h): a name is looked up once per directory it is looked up
// from.
std::optional<std::string> IncludeSearch::find(const std::string& fromDirectory, std::string_view name, bool angled)
{
    std::string key(1, angled ? '<' : '"');
    if (!angled)
        key.append(fromDirectory);
    key += '\0';
    key += name;
    return found_.get(key, [&] { return search(fromDirectory, name, angled); });
}

std::optional<std::string> IncludeSearch::search(const std::string& fromDirectory, std::string_view name, bool angled)
{
    if (!angled)
        if (auto found = lookUp(fromDirectory, name))
            return found;
    for (const std::string& dir : searchDirs_)
        if (auto found = lookUp(dir, name))
            return found;
    return std::nullopt;
}

// name's path under directory, each part matched exactly or ignoring case.
std::optional<std::string> IncludeSearch::lookUp(const std::string& directory, std::string_view name)
{
    const bool absolute = !name.empty() && name.front() == '/';
    std::string path(absolute ? std::string_view("/") : std::string_view(directory));
    std::size_t start = absolute ? 1 : 0;
    bool any = false;
    // Only a symbolic link can dangle: an entry that lstat shows is none
    // needs no second look (a stat call of each header found).
    bool mayDangle = false;
    while (start <= name.size()) {
        std::size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string_view::npos)
            stop = name.size();
        if (stop > start) {
            const std::string part(name.substr(start, stop - start));
            std::string exact = joined(path, part);
            struct stat info;
            if (::lstat(exact.c_str(), &info) == 0) {
                path = std::move(exact);
                mayDangle = S_ISLNK(info.st_mode);
            } else {
                const std::optional<std::string> entry =
                    names_.mightHold(path, part) ? entryNamedIgnoringCase(path, part) : std::nullopt;
                if (!entry)
                    return std::nullopt;
                path = joined(path, *entry);
                mayDangle = true;
            }
            any = true;
        }
        start = stop + 1;
    }
    if (!any || (mayDangle && dangles(path)))
        return std::nullopt;
    return path;
}
