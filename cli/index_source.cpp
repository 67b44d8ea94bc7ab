#include "cli/index_source.h"

#include <ostream>

#include "cli/escape.h"
#include "table/header_scan.h"
#include "table/header_search.h"

std::string describeSkippedInclude(const IndexView& index, const IncludeProblem& problem)
{
    std::string text;
    if (problem.file != IncludeProblem::none && problem.file < index.fileCount()) {
        text = escapeText(index.file(problem.file)) + ':' + std::to_string(problem.line) + ": #include ";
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
    std::string why;
    std::optional<std::string> folder =
        IndexStore::folderFrom(services.environment("XDG_CACHE_HOME"), services.environment("HOME"), why);
    return IndexStore(std::move(folder), why);
}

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
    const std::optional<std::string> include = services.environment("INCLUDE");
    IndexRequest request{*root, includeDirectories(include.value_or(std::string())), {}};
    request.how.wholeTree = !choices.includedOnly;
    std::unique_ptr<AnswerIndex> index = choices.noIndex
                                             ? IndexStore::readAfresh(request, "built, not kept: --no-index")
                                             : indexStoreOf(services).open(request);
    for (const IncludeProblem& problem : index->view().problems()) {
        const bool always =
            problem.kind == IncludeProblem::Kind::unreadable || problem.kind == IncludeProblem::Kind::tooDeep ||
            problem.kind == IncludeProblem::Kind::unclosed;
        if (always || choices.verbose)
            err << "msgscout: " << describeSkippedInclude(index->view(), problem) << '\n';
    }
    const std::string notKept = "built, not kept: ";
    if (choices.verbose && index->how().rfind(notKept, 0) == 0)
        err << "msgscout: the header index was read afresh and not kept: "
            << escapeText(index->how().substr(notKept.size())) << '\n';
    return index;
}
