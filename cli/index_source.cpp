#include "cli/index_source.h"

#include <ostream>

#include "cli/escape.h"
#include "table/header_scan.h"
#include "table/header_search.h"

std::string describeSkippedInclude(const HeaderIndex& index, const IncludeProblem& problem)
{
    std::string text;
    if (problem.file != IncludeProblem::none && problem.file < index.files.size()) {
        text = escapeText(index.files[problem.file]) + ':' + std::to_string(problem.line) + ": #include ";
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

std::optional<HeaderIndex> indexFromHeader(ScanServices& services, bool verbose, std::ostream& err)
{
    const std::optional<std::string> root = findHeader(services);
    if (!root) {
        // A cache alone answers as it always has; whoever wonders why no
        // included header's names came asks with -v.
        if (verbose)
            err << "msgscout: no windows.h in the current directory or along INCLUDE: only the table's names\n";
        return std::nullopt;
    }
    const std::optional<std::string> include = services.environment("INCLUDE");
    HeaderIndex index = buildHeaderIndex(*root, includeDirectories(include.value_or(std::string())));
    for (const IncludeProblem& problem : index.problems) {
        const bool always =
            problem.kind == IncludeProblem::Kind::unreadable || problem.kind == IncludeProblem::Kind::tooDeep ||
            problem.kind == IncludeProblem::Kind::unclosed;
        if (always || verbose)
            err << "msgscout: " << describeSkippedInclude(index, problem) << '\n';
    }
    return index;
}
