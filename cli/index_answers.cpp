#include "cli/index_answers.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/escape.h"
#include "cli/index_lookups.h"
#include "cli/index_source.h"
#include "cli/json_answer.h"
#include "cli/options.h"
#include "cli/table_source.h"
#include "table/cache_file.h"

namespace {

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

bool wantsIndexAnswers(const Options& options)
{
    return options.json || options.mode == Options::Mode::all || options.mode == Options::Mode::names;
}

Outcome answerWithIndex(const Options& options, const CMapWordToOb& table, CommandLineScanServices& services,
                        std::ostream& out, std::ostream& err)
{
    const bool fromCache = services.lastOpened().empty();
    // Plain numbers and the list are the table's answers; only -a and -n ask
    // the index, so only they pay for reading the include tree.
    const bool needsIndex = options.mode == Options::Mode::all || options.mode == Options::Mode::names;
    std::unique_ptr<AnswerIndex> index;
    if (needsIndex)
        index = indexFromHeader(services, {options.verbose, options.includedOnly, options.noIndex}, err);
    if (index && options.verbose)
        for (const UnvaluedMessage& u : index->view().unvalued())
            err << "msgscout: " << describeUnvalued(index->view(), u) << '\n';
    const MessageSources sources{table, index ? &index->view() : nullptr,
                                 fromCache ? cacheFileInCurrentDirectory() : services.lastOpened()};

    Outcome outcome = Outcome::found;
    if (!options.json) {
        const RowColumns columns = options.conditions ? RowColumns::withConditions : RowColumns::plain;
        for (const std::string& operand : options.operands)
            outcome = worse(outcome, options.mode == Options::Mode::all
                                         ? lookUpAll(sources, operand, options.decimal, out, err, columns)
                                         : lookUpPattern(sources, operand, out, err, columns));
        return outcome;
    }

    std::vector<std::string> headers;
    if (index)
        headers = index->view().files();
    else if (!fromCache)
        headers.push_back(services.lastOpened());
    JsonAnswer answer(sources, fromCache, headers);
    if (options.mode == Options::Mode::list)
        answer.list();
    for (const std::string& operand : options.operands) {
        switch (options.mode) {
        case Options::Mode::all: outcome = worse(outcome, answer.all(operand, options.decimal)); break;
        case Options::Mode::names: outcome = worse(outcome, answer.name(operand)); break;
        default: outcome = worse(outcome, answer.number(operand, options.decimal)); break;
        }
    }
    answer.write(out);
    return outcome;
}
