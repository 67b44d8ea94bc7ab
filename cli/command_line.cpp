#include "cli/command_line.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/annotate_command.h"
#include "cli/escape.h"
#include "cli/index_answers.h"
#include "cli/lookups.h"
#include "cli/options.h"
#include "cli/table_source.h"
#include "cli/usage.h"
#include "table/word_map.h"

namespace {

constexpr int exitFound = 0;
constexpr int exitUnknown = 1;
constexpr int exitInvalid = 2;  // also a wrong command line, or output that could not be written
constexpr int exitNoTable = 3;

int exitStatusOf(Outcome outcome)
{
    return outcome == Outcome::invalid ? exitInvalid : outcome == Outcome::unknown ? exitUnknown : exitFound;
}

int answer(const Options& options, const CMapWordToOb& map, CommandLineScanServices& services)
{
    if (wantsIndexAnswers(options))
        return exitStatusOf(answerWithIndex(options, map, services, std::cout, std::cerr));
    // A windows.h of today defines its messages in the headers it includes
    // (winuser.h ...), which the table's scan never reads; only the index does.
    if (map.IsEmpty() && !services.lastOpened().empty())
        std::cerr << "msgscout: " << escapeText(services.lastOpened())
                  << " defines no WM_ message itself; -a NUMBER and -n NAME also read the headers it includes\n";
    if (options.mode == Options::Mode::list) {
        listTable(map, std::cout);
        return exitFound;
    }
    Outcome worst = Outcome::found;
    for (const std::string& operand : options.operands) {
        const Outcome outcome = lookUpNumber(map, operand, options.decimal, std::cout, std::cerr);
        if (outcome == Outcome::invalid || (outcome == Outcome::unknown && worst == Outcome::found))
            worst = outcome;
    }
    return exitStatusOf(worst);
}

int run(const std::vector<std::string>& args)
{
    const auto parsed = parseOptions(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        printUsageError(std::cerr, *error);
        return exitInvalid;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.mode == Options::Mode::help) {
        printHelp(std::cout);
        return exitFound;
    }
    if (options.mode == Options::Mode::version) {
        printVersion(std::cout);
        return exitFound;
    }
    if (options.mode == Options::Mode::annotate)
        return annotateTraces(options);
    CommandLineScanServices services(std::cerr);
    const auto map = tableFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory());
    if (!map)
        return exitNoTable;
    return answer(options, *map, services);
}

}  // namespace

// Any argument at all means the command line: the window takes none, and a
// script that passes one must never find a window waiting for it.
bool wantsCommandLine(int argc, char**) { return argc > 1; }

int runCommandLine(int argc, char** argv)
{
    const std::vector<std::string> args(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    int status = run(args);
    // Rows that never reached their reader are a failure, as in any other filter.
    std::cout.flush();
    if (status != exitClosedPipe && (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout)) {
        std::perror("msgscout: write error");
        status = status == exitNoTable ? exitNoTable : exitInvalid;
    }
    return status;
}
