/*
 * Finds windows.h and gets from IndexStore the index of the headers it leads to, along with the
 * message table a header scan makes. Both public builders start from findHeader and, unless the
 * index is switched off, give the store a request with a scanTable callback. That callback scans
 * through StampingScanServices, which records the files and folders the scan rests on, and returns
 * the table's entries with those stamps. keptTableOf and tableOf turn a table into kept entries
 * and back. Skipped includes are reported last, once the store has answered.
 */
#include "cli/index_source.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "cli/escape.h"
#include "cli/table_source.h"
#include "table/exceptions.h"
#include "table/header_scan.h"
#include "table/header_search.h"
#include "table/include_search.h"
#include "table/messages.h"
#include "table/word_map.h"

std::string describeSkippedInclude(const IndexView& index, const IncludeProblem& problem)
{
    std::string text;
    // A problem without an including file gives the name alone. The bound is tested before
    // index.file is asked, so a number past the end takes the same path.
    if (problem.file != IncludeProblem::none && problem.file < index.fileCount()) {
        text = escapeText(index.file(problem.file)) + ':' + std::to_string(problem.line) + ": #include ";
        // An unclosed name is shown without its closing mark, so the line looks as it does in the
        // header and agrees with the reason added below.
        const bool unclosed = problem.kind == IncludeProblem::Kind::unclosed;
        text += problem.angled ? '<' + escapeText(problem.name) + (unclosed ? "" : ">")
                               : '"' + escapeText(problem.name) + (unclosed ? "" : "\"");
    } else {
        text = escapeText(problem.name);
    }
    switch (problem.kind) {
    case IncludeProblem::Kind::missing: text += " not found, skipped"; break;
    case IncludeProblem::Kind::cycle: text += " skipped: that file is already being read (an include cycle)"; break;
    case IncludeProblem::Kind::unreadable: text += " cannot be read (" + escapeText(problem.detail) + "), skipped"; break;
    case IncludeProblem::Kind::tooDeep:
        text += " skipped: includes nested more than " + std::to_string(nMaxIncludeDepth) + " deep";
        break;
    case IncludeProblem::Kind::unclosed:
        text += std::string(" skipped: the name has no closing ") + (problem.angled ? "'>'" : "'\"'") + " on its line";
        break;
    }
    return text;
}

IndexStore indexStoreOf(ScanServices& services)
{
    // folderFrom fills why, so it runs in a statement of its own before why is passed on. As
    // arguments of one call, the two would have no fixed order.
    std::string why;
    std::optional<std::string> folder =
        IndexStore::folderFrom(services.environment("XDG_CACHE_HOME"), services.environment("HOME"), why);
    return IndexStore(std::move(folder), why);
}

namespace {

IndexRequest requestFor(ScanServices& services, const std::string& root, const IndexChoices& choices)
{
    // An INCLUDE that is not set counts as an empty one. scanTable stays empty here, and a caller
    // that wants a table kept sets it on the returned request.
    const std::optional<std::string> include = services.environment("INCLUDE");
    IndexRequest request{root, includeDirectories(include.value_or(std::string())), {}, {}};
    request.how.wholeTree = !choices.includedOnly;
    return request;
}

// The skipped includes, and for -v why nothing was kept.
void reportIndex(const AnswerIndex& index, const IndexChoices& choices, std::ostream& err)
{
    for (const IncludeProblem& problem : index.view().problems()) {
        // These kinds are told without -v; a missing file or an include cycle is told with -v
        // alone.
        const bool always =
            problem.kind == IncludeProblem::Kind::unreadable || problem.kind == IncludeProblem::Kind::tooDeep ||
            problem.kind == IncludeProblem::Kind::unclosed;
        if (always || choices.verbose)
            err << "msgscout: " << describeSkippedInclude(index.view(), problem) << '\n';
    }
    // rfind from position 0 can match at the start alone, so it tests for a prefix. From "built,
    // not kept: --no-index" the line shows just "--no-index".
    const std::string notKept = "built, not kept: ";
    if (choices.verbose && index.how().rfind(notKept, 0) == 0)
        err << "msgscout: the header index was read afresh and not kept: "
            << escapeText(index.how().substr(notKept.size())) << '\n';
}

// The scan's own services, stamping each file before it is opened and each
// folder its search depends on: a kept table holds only while they do. Quiet,
// the files are opened here, unseen by the caller's services, and nothing
// is warned or traced: a scan made only to be kept.
class StampingScanServices : public ScanServices {
public:
    StampingScanServices(ScanServices& services, const IndexRequest& request, bool quiet)
        : services_(services), quiet_(quiet)
    {
        // The folders of the search are stamped before the scan opens anything, even those that
        // turn out to hold none of its files: a header added there later could change what the
        // search finds.
        for (const std::string& dir : request.includeDirs)
            stampFolder(dir);
        stampFolder(directoryOf(request.root));
    }

    std::optional<std::string> environment(const std::string& name) override { return services_.environment(name); }
    std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, const std::string& name) override
    {
        return services_.entryNamedIgnoringCase(directory, name);
    }
    std::unique_ptr<ByteSource> openForReading(const std::string& path) override
    {
        if (firstOpened_.empty())
            firstOpened_ = path;
        stampFolder(directoryOf(path));
        // The stamp comes before the open, so a file that changes while it is read has a stamp
        // from before the change, not one that vouches for text the scan did not see.
        stamps_.push_back(stampOf(path, SourceStamp::Kind::file));
        return quiet_ ? files_.openForReading(path) : services_.openForReading(path);
    }
    void warn(const std::string& text, const std::string& caption, unsigned style) override
    {
        if (!quiet_)
            services_.warn(text, caption, style);
    }
    void trace(const std::string& line) override
    {
        if (!quiet_)
            services_.trace(line);
    }

    // windows.h, as the scan opened it.
    const std::string& firstOpened() const { return firstOpened_; }
    // Empties the list, so call it once, after the scan. folders_ still remembers the folders, and
    // one already seen would not be stamped again.
    std::vector<SourceStamp> takeStamps() { return std::move(stamps_); }

private:
    void stampFolder(const std::string& directory)
    {
        // An empty folder name means the current directory and is stamped as ".". Repeats are
        // found by spelling, so "inc" and "./inc" get a stamp each.
        const std::string path = directory.empty() ? "." : directory;
        if (std::find(folders_.begin(), folders_.end(), path) == folders_.end()) {
            folders_.push_back(path);
            stamps_.push_back(stampOf(path, SourceStamp::Kind::directory));
        }
    }

    class Files : public SystemScanServices {
    public:
        void warn(const std::string&, const std::string&, unsigned) override {}
        void trace(const std::string&) override {}
    };

    ScanServices& services_;
    const bool quiet_;
    Files files_;
    std::string firstOpened_;
    std::vector<std::string> folders_;
    std::vector<SourceStamp> stamps_;
};

// The table's entries in the order it walks them.
KeptTable keptTableOf(const CMapWordToOb& table, const std::string& header)
{
    KeptTable kept{header, {}};
    kept.entries.reserve(static_cast<std::size_t>(table.GetCount()));
    // GetNextAssoc moves pos on and sets it to null after the last entry, which ends the loop. An
    // empty table starts with null and gives no entries.
    for (POSITION pos = table.GetStartPosition(); pos != nullptr;) {
        WORD id = 0;
        CObject* value = nullptr;
        table.GetNextAssoc(pos, id, value);
        if (const auto* message = dynamic_cast<const CMessages*>(value))
            kept.entries.emplace_back(id, message->messageText);
    }
    return kept;
}

// The table again, walked in the same order: a new entry goes first in its
// bucket, so the entries go in last to first.
std::unique_ptr<CMapWordToOb> tableOf(const IndexView& view)
{
    auto table = std::make_unique<CMapWordToOb>();
    // Counts down from the last entry to 0; with no entries the body does not run, and the
    // unsigned i is not used after it wraps. If A and B share a bucket and were kept as A, B, then
    // B goes in first and A lands ahead of it, so a walk meets A, B again.
    for (std::size_t i = view.tableCount(); i-- > 0;) {
        const auto [id, name] = view.tableEntry(i);
        auto message = std::make_unique<CMessages>();
        message->messageText.assign(name);
        table->SetAt(id, std::move(message));
    }
    return table;
}

}  // namespace

std::unique_ptr<AnswerIndex> indexFromHeader(ScanServices& services, const IndexChoices& choices, std::ostream& err)
{
    const std::optional<std::string> root = findHeader(services);
    if (!root) {
        // A cache alone answers as it always has; whoever wonders why no
        // included header's names came asks with -v.
        if (choices.verbose)
            err << "msgscout: no windows.h in the current directory or along INCLUDE: only the table's names\n";
        return nullptr;
    }
    // The callback set below refers to this very request and to services, so it can be run only
    // while this function is active, and the request must stay where it is.
    IndexRequest request = requestFor(services, *root, choices);
    // The table came from elsewhere (a cache); a table is kept all the same,
    // for the lookups that find no cache, made by a scan of its own that
    // says nothing: only a whole one is kept.
    if (!choices.noIndex)
        request.scanTable = [&]() -> std::optional<ScannedTable> {
        StampingScanServices stamping(services, request, true);
        CMapWordToOb table;
        try {
            // A zero count or either caught exception means there is no table to keep. Other
            // exceptions, such as std::bad_alloc, pass on to the caller.
            if (buildMap(table, stamping) == 0)
                return std::nullopt;
        } catch (const CFileException&) {
            return std::nullopt;
        } catch (const std::length_error&) {
            return std::nullopt;
        }
        return ScannedTable{keptTableOf(table, stamping.firstOpened()), stamping.takeStamps()};
    };
    // The reason given to readAfresh begins with the very words reportIndex looks for in how();
    // change them in both places or the -v line is lost.
    std::unique_ptr<AnswerIndex> index = choices.noIndex
                                             ? IndexStore::readAfresh(request, "built, not kept: --no-index")
                                             : indexStoreOf(services).open(request);
    reportIndex(*index, choices, err);
    return index;
}

// These are defined here because the header only declares CMapWordToOb, and a unique_ptr needs the
// whole type to delete its table.
TableAndIndex::TableAndIndex() = default;
TableAndIndex::TableAndIndex(TableAndIndex&&) noexcept = default;
TableAndIndex::~TableAndIndex() = default;

TableAndIndex tableAndIndexFromHeader(CommandLineScanServices& services, const IndexChoices& choices,
                                      std::ostream& err)
{
    TableAndIndex both;
    const std::optional<std::string> root = findHeader(services);
    // With noIndex the index stays null even though windows.h was found. A caller that still wants
    // one gets it from indexFromHeader, which reads it afresh.
    if (!root || choices.noIndex) {
        // No index to keep a table in: the scan's own answer and words.
        both.table = tableFromHeader(services, err, &both.tooFull);
        return both;
    }
    IndexRequest request = requestFor(services, *root, choices);
    // Tells a scan that failed from one that was not made. After a failed scan the table is null,
    // but its errors are already on err, and a second scan would repeat them.
    bool scanned = false;
    request.scanTable = [&]() -> std::optional<ScannedTable> {
        scanned = true;
        StampingScanServices stamping(services, request, false);
        // The table goes straight to the caller's result, and the store gets a copy of its
        // entries, so a run that builds the index answers from the scan itself.
        both.table = tableFromHeader(stamping, err, &both.tooFull);
        if (!both.table)
            return std::nullopt;
        return ScannedTable{keptTableOf(*both.table, stamping.firstOpened()), stamping.takeStamps()};
    };
    both.index = indexStoreOf(services).open(request);
    if (!scanned) {
        // No scan was made, so the table is rebuilt from the kept entries and services is told
        // which header they came from. If the index holds no table, the header is scanned directly
        // and that result is not kept.
        if (both.index->view().hasTable()) {
            both.table = tableOf(both.index->view());
            services.tableKeptFrom(std::string(both.index->view().tableHeader()));
        } else {
            both.table = tableFromHeader(services, err, &both.tooFull);
        }
    }
    reportIndex(*both.index, choices, err);
    return both;
}
