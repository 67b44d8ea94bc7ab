#include "cli/command_line.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/escape.h"
#include "cli/index_answers.h"
#include "cli/index_source.h"
#include "cli/lookups.h"
#include "cli/meaning_answers.h"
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

int forgetIndexes(CommandLineScanServices& services)
{
    std::string why;
    if (indexStoreOf(services).forgetAll(why) < 0) {
        std::cerr << "msgscout: the kept header indexes could not be removed: " << escapeText(why) << '\n';
        return exitUnknown;
    }
    return exitFound;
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
    if (options.mode == Options::Mode::classes) {
        printClasses(std::cout);
        return exitFound;
    }
    CommandLineScanServices services(std::cerr);
    if (options.mode == Options::Mode::forgetIndex)
        return forgetIndexes(services);
    bool tooFull = false;
    auto map = tableFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory(), &tooFull);
    // A table too full for the window leaves the index's questions open:
    // they answer from the index alone.
    const bool asksIndex = options.mode == Options::Mode::all || options.mode == Options::Mode::names ||
                           options.mode == Options::Mode::decode || options.mode == Options::Mode::notifications;
    if (!map && tooFull && asksIndex)
        map = std::make_unique<CMapWordToOb>();
    if (!map) {
        // What a message means needs no table: the built-in facts answer.
        if (options.mode == Options::Mode::decode || options.mode == Options::Mode::notifications)
            return answer(options, CMapWordToOb(), services);
        return exitNoTable;
    }
    return answer(options, *map, services);
}

}  // namespace

// Any argument at all means the command line: the window takes none, and a
// script that passes one must never find a window waiting for it.
bool wantsCommandLine(int argc, char**) { return argc > 1; }

int runCommandLine(int argc, char** argv)
{
    int status = exitNoTable;
    try {
        const std::vector<std::string> args(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
        status = run(args);
    } catch (const std::bad_alloc&) {
        // No table or index could be had: the same status as no table at all.
        std::cout.flush();
        std::fputs("msgscout: out of memory\n", stderr);
        status = exitNoTable;
    } catch (const std::length_error&) {
        // A part of the header index past 4 GiB, or a vector past its limit.
        std::cout.flush();
        std::fputs("msgscout: the header tree is too large to index\n", stderr);
        status = exitNoTable;
    }
    // Rows that never reached their reader are a failure, as in any other filter.
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        std::perror("msgscout: write error");
        status = status == exitNoTable ? exitNoTable : exitInvalid;
    }
    return status;
}
