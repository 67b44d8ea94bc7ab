#include "index/header_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "index/directive_reader.h"
#include "index/mapped_file.h"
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

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string folded(std::string_view name)
{
    std::string f(name);
    for (char& c : f)
        c = asciiLower(c);
    return f;
}

// Whether a directory might hold an entry of a name ignoring case: its names
// are read once, folded, so that the many includes a tree lacks (compilers'
// own headers, other platforms') do not each cost a read of a directory of a
// thousand and more entries. Which entry matches stays entryNamedIgnoringCase's
// decision.
class DirectoryNames {
public:
    bool mightHold(const std::string& directory, std::string_view name)
    {
        auto known = names_.find(directory);
        if (known == names_.end()) {
            std::unordered_set<std::string> names;
            if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
                while (const dirent* entry = ::readdir(dir))
                    names.insert(folded(entry->d_name));
                ::closedir(dir);
            }
            known = names_.emplace(directory, std::move(names)).first;
        }
        return known->second.count(folded(name)) != 0;
    }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> names_;
};

// name's path under directory, each part matched exactly or ignoring case.
std::optional<std::string> lookUp(const std::string& directory, std::string_view name, DirectoryNames& names)
{
    const bool absolute = !name.empty() && name.front() == '/';
    std::string path(absolute ? std::string_view("/") : std::string_view(directory));
    std::size_t start = absolute ? 1 : 0;
    bool any = false;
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
            } else {
                const std::optional<std::string> entry =
                    names.mightHold(path, part) ? entryNamedIgnoringCase(path, part) : std::nullopt;
                if (!entry)
                    return std::nullopt;
                path = joined(path, *entry);
            }
            any = true;
        }
        start = stop + 1;
    }
    if (!any)
        return std::nullopt;
    return path;
}

struct Frame {
    std::size_t file;
    std::string directory;
    DirectiveReader reader;
    std::pair<unsigned long long, unsigned long long> id;
};

class Walk {
public:
    // The root's directory is searched last, and not twice when INCLUDE
    // names it already.
    Walk(HeaderTree& tree, const std::vector<std::string>& includeDirs, const std::string& rootDirectory)
        : tree_(tree), searchDirs_(includeDirs)
    {
        if (std::find(searchDirs_.begin(), searchDirs_.end(), rootDirectory) == searchDirs_.end() &&
            std::find(searchDirs_.begin(), searchDirs_.end(), rootDirectory + '/') == searchDirs_.end())
            searchDirs_.push_back(rootDirectory);
    }

    void run(const std::string& root)
    {
        std::string error;
        if (!open(root, error))
            tree_.problems.push_back({IncludeProblem::Kind::unreadable, root, false, IncludeProblem::none, 0, error});
        Directive d;
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (!frame.reader.next(d, tree_.spelled[frame.file])) {
                onStack_.erase(frame.id);
                stack_.pop_back();
                continue;
            }
            if (d.kind == Directive::Kind::define) {
                tree_.definitions.push_back(definitionOf(d));
                tree_.places.push_back({frame.file, d.line});
            } else if (d.kind == Directive::Kind::unclosedInclude) {
                tree_.problems.push_back(
                    {IncludeProblem::Kind::unclosed, std::string(d.name), d.angled, frame.file, d.line, {}});
            } else {
                include(frame, d);  // may grow the stack: frame is not used after it
            }
        }
    }

private:
    // Headers include the same few files again and again (every MinGW-w64
    // header includes _mingw.h): a name is looked up once per directory it is
    // looked up from.
    std::optional<std::string> find(const Frame& from, const Directive& d)
    {
        std::string key(1, d.angled ? '<' : '"');
        if (!d.angled)
            key.append(from.directory);
        key += '\0';
        key += d.name;
        const auto known = found_.find(key);
        if (known != found_.end())
            return known->second;
        std::optional<std::string> path = search(from, d);
        found_.emplace(std::move(key), path);
        return path;
    }

    std::optional<std::string> search(const Frame& from, const Directive& d)
    {
        if (!d.angled)
            if (auto found = lookUp(from.directory, d.name, names_))
                return found;
        for (const std::string& dir : searchDirs_)
            if (auto found = lookUp(dir, d.name, names_))
                return found;
        return std::nullopt;
    }

    void include(const Frame& from, const Directive& d)
    {
        const std::size_t file = from.file;
        IncludeProblem problem{IncludeProblem::Kind::missing, std::string(d.name), d.angled, file, d.line, {}};
        const std::optional<std::string> path = find(from, d);
        if (!path) {
            tree_.problems.push_back(std::move(problem));
            return;
        }
        std::string error;
        switch (openOnce(*path, error)) {
        case Opened::read:
        case Opened::alreadyRead:
            return;
        case Opened::onStack:
            problem.kind = IncludeProblem::Kind::cycle;
            break;
        case Opened::tooDeep:
            problem.kind = IncludeProblem::Kind::tooDeep;
            break;
        case Opened::failed:
            problem.kind = IncludeProblem::Kind::unreadable;
            problem.detail = error;
            break;
        }
        tree_.problems.push_back(std::move(problem));
    }

    enum class Opened { read, alreadyRead, onStack, tooDeep, failed };

    Opened openOnce(const std::string& path, std::string& error)
    {
        if (const auto known = idsByPath_.find(path); known != idsByPath_.end()) {
            if (onStack_.count(known->second) != 0)
                return Opened::onStack;
            if (seen_.count(known->second) != 0)
                return Opened::alreadyRead;
        }
        MappedFile file = MappedFile::open(path, error);
        if (!file.isOpen())
            return Opened::failed;
        const std::pair id{file.device(), file.inode()};
        idsByPath_.emplace(path, id);
        if (onStack_.count(id) != 0)
            return Opened::onStack;
        if (seen_.count(id) != 0)
            return Opened::alreadyRead;
        // Only a file that would be read counts against the depth.
        if (stack_.size() >= nMaxIncludeDepth)
            return Opened::tooDeep;
        seen_.insert(id);
        push(path, std::move(file), id);
        return Opened::read;
    }

    bool open(const std::string& path, std::string& error) { return openOnce(path, error) == Opened::read; }

    void push(const std::string& path, MappedFile file, std::pair<unsigned long long, unsigned long long> id)
    {
        const std::string_view text = file.text();
        tree_.files.push_back(path);
        tree_.texts.push_back(std::move(file));  // the mapping, not the bytes, moves
        tree_.spelled.emplace_back();
        onStack_.insert(id);
        stack_.push_back({tree_.files.size() - 1, directoryOf(path), DirectiveReader(text), id});
    }

    HeaderTree& tree_;
    std::vector<std::string> searchDirs_;
    DirectoryNames names_;
    std::vector<Frame> stack_;
    std::set<std::pair<unsigned long long, unsigned long long>> seen_;
    std::set<std::pair<unsigned long long, unsigned long long>> onStack_;
    std::unordered_map<std::string, std::pair<unsigned long long, unsigned long long>> idsByPath_;
    std::unordered_map<std::string, std::optional<std::string>> found_;
};

}  // namespace

std::vector<std::string> includeDirectories(std::string_view includeVariable)
{
    std::vector<std::string> dirs;
    std::size_t start = 0;
    while (start < includeVariable.size()) {
        std::size_t stop = includeVariable.find(';', start);
        if (stop == std::string_view::npos)
            stop = includeVariable.size();
        if (stop > start)
            dirs.emplace_back(includeVariable.substr(start, stop - start));
        start = stop + 1;
    }
    return dirs;
}

HeaderTree readHeaderTree(const std::string& root, const std::vector<std::string>& includeDirs)
{
    HeaderTree tree;
    Walk walk(tree, includeDirs, directoryOf(root));
    walk.run(root);
    return tree;
}
