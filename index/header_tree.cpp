#include "index/header_tree.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "index/directive_reader.h"
#include "index/mapped_file.h"
#include "table/include_search.h"

namespace {

struct Frame {
    std::size_t file;
    std::string directory;
    DirectiveReader reader;
    std::pair<unsigned long long, unsigned long long> id;
};

class Walk {
public:
    Walk(HeaderTree& tree, const std::vector<std::string>& includeDirs, const std::string& rootDirectory)
        : tree_(tree), search_(includeDirs, rootDirectory)
    {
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
                tree_.definitions.push_back({d.name, d.value, d.functionLike, d.valueTooLong});
                tree_.places.push_back({frame.file, d.line});
            } else {
                include(frame, d);  // may grow the stack: frame is not used after it
            }
        }
    }

private:
    void include(const Frame& from, const Directive& d)
    {
        const std::size_t file = from.file;
        IncludeProblem problem{IncludeProblem::Kind::missing, std::string(d.name), d.angled, file, d.line, {}};
        const std::optional<std::string> path = search_.find(from.directory, d.name, d.angled);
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
    IncludeSearch search_;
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
