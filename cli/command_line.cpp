#include "cli/command_line.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/annotate_command.h"
#include "cli/escape.h"
#include "cli/index_answers.h"
#include "cli/index_source.h"
#include "cli/lookups.h"
#include "cli/meaning_answers.h"
#include "cli/options.h"
#include "cli/table_source.h"
#include "cli/usage.h"
#include "table/cores.h"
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

// The scan reads only "#define WM_name 0xNNNN" lines (in the headers windows.h
// includes, too, when it has none itself); the index also works out values
// such as (WM_USER+1) and reads every #if branch.
void noteEmptyScan(bool empty, const CommandLineScanServices& services)
{
    if (!empty || services.lastOpened().empty())
        return;
    const bool followed = services.headersOpened().size() > 1;
    std::cerr << "msgscout: " << escapeText(services.lastOpened())
              << (followed ? " and the headers it includes define" : " defines")
              << " no message as #define WM_name 0xNNNN; -a NUMBER and -n NAME also read"
                 " values worked out from other definitions\n";
}

// The threads that sort and make a long list: the cores this process may
// use, up to eight; none beside this one on fewer than four, where pinned to
// two cores the threads' start and their turns cost more than they saved.
unsigned listThreads()
{
    const unsigned cores = usableCores();
    return cores < 4 ? 1u : std::min(cores, 8u);
}

// Plain numbers and the list, from one view per message.
int answerPlainly(const Options& options, const MessageList& list, const CommandLineScanServices& services)
{
    noteEmptyScan(list.messages.empty(), services);
    if (options.mode == Options::Mode::list) {
        // A header searched in parts has its list order made by the search's
        // own threads as soon as it is done; another scanned header's list is
        // sorted and made on several threads when it is long; a cache's stays
        // on this thread, as it was measured (whether threads pay there as
        // well is not measured yet).
        if (list.order)
            listTable(list.messages, *list.order, std::cout);
        else
            listTable(list.messages, std::cout, list.scanned ? listThreads() : 1u);
        return exitFound;
    }
    Outcome worst = Outcome::found;
    for (const std::string& operand : options.operands) {
        const Outcome outcome = lookUpNumber(list.messages, operand, options.decimal, std::cout, std::cerr);
        if (outcome == Outcome::invalid || (outcome == Outcome::unknown && worst == Outcome::found))
            worst = outcome;
    }
    return exitStatusOf(worst);
}

// The process ends right after its answer: the table and its records are
// left to the end of the process rather than freed one by one (a millisecond
// and more for the largest cache, and pages touched again only to be given
// back). Held from here, they are still reachable, so no leak checker counts
// them; the table's own destructor keeps its contract for every other owner.
template <class Owner>
void keepUntilExit(Owner owner)
{
    [[maybe_unused]] static Owner* volatile kept = nullptr;  // volatile: a store the compiler keeps
    kept = new Owner(std::move(owner));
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
    if (options.mode == Options::Mode::annotate)
        return annotateTraces(options);
    CommandLineScanServices services(std::cerr);
    if (options.mode == Options::Mode::forgetIndex)
        return forgetIndexes(services);
    if (!wantsIndexAnswers(options)) {
        std::optional<MessageList> list = messagesFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory(),
                                                                    options.mode == Options::Mode::list);
        if (!list)
            return exitNoTable;
        const int status = answerPlainly(options, *list, services);
        keepUntilExit(std::move(*list));
        return status;
    }
    bool tooFull = false;
    std::unique_ptr<CMapWordToOb> map;
    std::unique_ptr<AnswerIndex> index;
    if (needsIndex(options)) {
        // The cache first, as always; else a kept index may answer for the
        // header scan too.
        map = tableFromCache(services, std::cerr, cacheFileInCurrentDirectory());
        if (!map) {
            TableAndIndex both = tableAndIndexFromHeader(
                services, {options.verbose, options.includedOnly, options.noIndex}, std::cerr);
            map = std::move(both.table);
            tooFull = both.tooFull;
            index = std::move(both.index);
        }
    } else {
        map = tableFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory(), &tooFull);
    }
    // A table too full for the window leaves the index's questions open: they
    // answer from the index alone. What a message means needs no table at
    // all: the built-in facts answer.
    const bool meaning = options.mode == Options::Mode::decode || options.mode == Options::Mode::notifications;
    const bool asksIndex = options.mode == Options::Mode::all || options.mode == Options::Mode::names || meaning;
    const bool haveTable = map != nullptr;
    if (!map && ((tooFull && asksIndex) || meaning))
        map = std::make_unique<CMapWordToOb>();
    if (!map)
        return exitNoTable;
    const int status =
        exitStatusOf(answerWithIndex(options, *map, haveTable, services, std::cout, std::cerr, index));
    keepUntilExit(std::move(map));
    // A kept index's mapping too: unmapped in a process that has had threads,
    // it costs a flush of every core they ran on.
    keepUntilExit(std::move(index));
    return status;
}

}  // namespace

namespace {

// A cold index build starts and ends about a hundred helper threads. Their
// stacks were the C library's default, the size of the main thread's limit
// (8 MB): its cache of stacks (40 MB) kept five, so each wave of helpers
// mapped new stacks and unmapped them as it ended, and on a machine of many
// cores every unmap costs a flush of each core the process ran on. Stacks of
// 2 MB stay in the cache from wave to wave: a cold lookup over MinGW-w64's
// folder took 3 to 5% less time on all cores (paired runs). The helpers'
// work recurses little (the valuing and the walk keep stacks of their own):
// every test passes with stacks of 96 KB.
void useSmallerThreadStacks()
{
    constexpr std::size_t nThreadStack = 2 * 1024 * 1024;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return;
    if (::pthread_attr_setstacksize(&attr, nThreadStack) == 0)
        ::pthread_setattr_default_np(&attr);
    ::pthread_attr_destroy(&attr);
}

}  // namespace

// Any argument at all means the command line: the window takes none, and a
// script that passes one must never find a window waiting for it.
bool wantsCommandLine(int argc, char**) { return argc > 1; }

int runCommandLine(int argc, char** argv)
{
    useSmallerThreadStacks();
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
    if (status != exitClosedPipe && (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout)) {
        std::perror("msgscout: write error");
        status = status == exitNoTable ? exitNoTable : exitInvalid;
    }
    return status;
}
