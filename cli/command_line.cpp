#include "cli/command_line.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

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

// Plain numbers and the list, from one view per message.
int answerPlainly(const Options& options, const MessageList& list, const CommandLineScanServices& services)
{
    noteEmptyScan(list.messages.empty(), services);
    if (options.mode == Options::Mode::list) {
        listTable(list.messages, std::cout);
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
    CommandLineScanServices services(std::cerr);
    if (!wantsIndexAnswers(options)) {
        std::optional<MessageList> list = messagesFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory());
        if (!list)
            return exitNoTable;
        const int status = answerPlainly(options, *list, services);
        keepUntilExit(std::move(*list));
        return status;
    }
    std::unique_ptr<CMapWordToOb> map = tableFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory());
    if (!map)
        return exitNoTable;
    const int status = exitStatusOf(answerWithIndex(options, *map, services, std::cout, std::cerr));
    keepUntilExit(std::move(map));
    return status;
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
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        std::perror("msgscout: write error");
        status = status == exitNoTable ? exitNoTable : exitInvalid;
    }
    return status;
}
