/*
 * Answers the questions that need more than plain table rows: it settles whether the header index
 * takes part, puts each operand to the lookup its mode calls for, and writes rows or one JSON
 * document. needsIndex decides whether an index is kept or opened, and answerWithIndex then
 * bundles table, index view and window class into the sources that the lookups share. The text
 * branch prints as it goes and returns early; the JSON branch gathers its answers and writes them
 * at the end. Both fold the operands' outcomes through worse into the one returned.
 */
#include "cli/index_answers.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/escape.h"
#include "cli/index_lookups.h"
#include "cli/index_source.h"
#include <nlohmann/json.hpp>

#include "cli/json_answer.h"
#include "cli/meaning_answers.h"
#include "cli/name_operands.h"
#include "cli/options.h"
#include "cli/table_source.h"
#include "meaning/meaning_names.h"
#include "meaning/window_classes.h"
#include "table/cache_file.h"

namespace {

// Ranks invalid over unknown over found whatever the order of the arguments, so found is the
// neutral start for a fold: found, unknown, found gives unknown, and one invalid operand settles
// the result.
Outcome worse(Outcome a, Outcome b)
{
    if (a == Outcome::invalid || b == Outcome::invalid)
        return Outcome::invalid;
    if (a == Outcome::unknown || b == Outcome::unknown)
        return Outcome::unknown;
    return Outcome::found;
}

// "FILE:LINE: NAME has no value: WHY", for -v: a family name the rule could
// not judge, which would otherwise be missing without a word.
std::string describeUnvalued(const IndexView& index, const UnvaluedMessage& u)
{
    return escapeText(index.file(u.place.file)) + ':' + std::to_string(u.place.line) + ": " + escapeText(u.name) +
           " has no value (" + escapeText(u.why) + "), not listed";
}

}  // namespace

namespace {

bool hasNameOperand(const Options& options)
{
    // A single name among plain numbers is enough to need the index; in the other modes the
    // operands are not looked at here.
    return options.mode == Options::Mode::numbers &&
           std::any_of(options.operands.begin(), options.operands.end(),
                       [](const std::string& operand) { return isNameOperand(operand); });
}

}  // namespace

// The questions that ask the index; plain numbers and the list are the
// table's answers, so only these pay for reading the include tree.
bool needsIndex(const Options& options)
{
    return options.mode == Options::Mode::all || options.mode == Options::Mode::names ||
           options.mode == Options::Mode::notifications || options.mode == Options::Mode::decode ||
           hasNameOperand(options);
}

// JSON comes this way even for plain numbers, which answerWithIndex then answers with no index
// open.
bool wantsIndexAnswers(const Options& options) { return options.json || needsIndex(options); }

Outcome answerWithIndex(const Options& options, const CMapWordToOb& table, bool haveTable,
                        CommandLineScanServices& services, std::ostream& out, std::ostream& err,
                        std::unique_ptr<AnswerIndex>& index)
{
    // Taken before indexFromHeader is handed the same services, so that opening the index cannot
    // change what is said of the table's origin.
    const bool fromCache = services.lastOpened().empty();
    // An index handed in is freed when the question has no use for it and reused when it has.
    // Opening one can leave index null, so the code below tests the pointer rather than
    // needsIndex.
    if (!needsIndex(options))
        index = nullptr;
    else if (!index)
        index = indexFromHeader(services, {options.verbose, options.includedOnly, options.noIndex}, err);
    if (index && options.verbose)
        for (const UnvaluedMessage& u : index->view().unvalued())
            err << "msgscout: " << describeUnvalued(index->view(), u) << '\n';
    // sources keeps a pointer to the index's view, so index must not be reset or replaced from
    // here to the return.
    const MessageSources sources{table, index ? &index->view() : nullptr,
                                 fromCache ? cacheFileInCurrentDirectory() : services.lastOpened(),
                                 options.windowClass ? findWindowClass(*options.windowClass) : nullptr};
    // Only -N and -x pay for gathering the constants' names from the index; the other modes, and a
    // run without an index, take the built-in ones.
    std::optional<MeaningNames> indexNames;
    if (index && (options.mode == Options::Mode::notifications || options.mode == Options::Mode::decode))
        indexNames = MeaningNames::fromIndex(index->view());
    const MeaningQuestion question{sources, indexNames ? *indexNames : MeaningNames::builtIn(), options.decimal,
                                   options.win16};
    const std::vector<std::string>& operands = options.operands;

    Outcome outcome = Outcome::found;
    if (!options.json) {
        if (options.mode == Options::Mode::decode) {
            // Operands go in threes, and i + 2 < size keeps the last of each three in range: with
            // six, i is 0 and 3, and at 6 the test 8 < 6 ends the loop.
            for (std::size_t i = 0; i + 2 < operands.size(); i += 3)
                outcome = worse(outcome, printDecode(answerDecode(question, operands[i], operands[i + 1], operands[i + 2]),
                                                     out, err));
            return outcome;
        }
        // Reaches the -a and -n rows only; the lookups for names, numbers and notifications take
        // no columns.
        const RowColumns columns = options.conditions ? RowColumns::withConditions : RowColumns::plain;
        for (const std::string& operand : operands) {
            switch (options.mode) {
            case Options::Mode::all:
                outcome = worse(outcome, lookUpAll(sources, operand, options.decimal, out, err, columns));
                break;
            case Options::Mode::names: outcome = worse(outcome, lookUpPattern(sources, operand, out, err, columns)); break;
            case Options::Mode::notifications:
                outcome = worse(outcome, printNotification(answerNotification(question, operand), operand, out, err));
                break;
            default:
                // Chosen operand by operand, so names and numbers can be mixed: a name is sought
                // in table and index, a number in the table alone.
                outcome = worse(outcome, isNameOperand(operand)
                                             ? lookUpName(sources, operand, out, err)
                                             : lookUpNumber(table, operand, options.decimal, out, err));
                break;
            }
        }
        return outcome;
    }

    // Stays empty when the table came from the cache and no index is open.
    std::vector<std::string> headers;
    if (index)
        headers = index->view().files();
    else if (!fromCache)
        headers = services.headersOpened();  // windows.h, then the headers its scan followed
    // haveTable is tested first because fromCache is also true when no header was opened and there
    // is no table at all.
    const TableSource tableSource = !haveTable ? TableSource::none
                                    : fromCache ? TableSource::cache
                                                : TableSource::header;
    JsonAnswer answer(sources, tableSource, headers);
    if (options.mode == Options::Mode::list)
        answer.list();
    if (options.mode == Options::Mode::decode) {
        for (std::size_t i = 0; i + 2 < operands.size(); i += 3) {
            const DecodeAnswer decoded = answerDecode(question, operands[i], operands[i + 1], operands[i + 2]);
            outcome = worse(outcome, answer.add(decodeQuery(decoded, operands[i], operands[i + 1], operands[i + 2], sources.windowClass),
                                                decoded.outcome));
        }
    }
    // Decode operands were used up in threes above, so that mode walks an empty vector here; the
    // range-for keeps the temporary alive.
    for (const std::string& operand : options.mode == Options::Mode::decode ? std::vector<std::string>() : operands) {
        switch (options.mode) {
        case Options::Mode::notifications: {
            const NotificationAnswer found = answerNotification(question, operand);
            outcome = worse(outcome, answer.add(notificationQuery(found, operand), found.outcome));
            break;
        }
        case Options::Mode::all: outcome = worse(outcome, answer.all(operand, options.decimal)); break;
        case Options::Mode::names: outcome = worse(outcome, answer.name(operand)); break;
        default: outcome = worse(outcome, answer.number(operand, options.decimal)); break;
        }
    }
    // Nothing has gone to out before this, so the output is one whole document even when some
    // operands were invalid or unknown.
    answer.write(out);
    return outcome;
}
