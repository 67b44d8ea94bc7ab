#include "index/header_index.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "index/message_families.h"
#include "index/on_threads.h"
#include "table/char_class.h"

namespace {

// Whether a replacement text can have a number for its value: only then is
// it worth valuing. Most of a tree's definitions are types, strings,
// prototypes' helpers and GUIDs, and are told apart by a byte the evaluator
// never takes.
bool mayBeNumber(const Definition& d)
{
    if (d.functionLike() || d.valueTooLong() || d.value().empty())
        return false;
    for (const char c : d.value()) {
        if (isNameChar(static_cast<unsigned char>(c)))
            continue;
        switch (c) {
        case ' ': case '(': case ')': case '+': case '-': case '*': case '~': case '|': case '&': case '<': case '>':
        case '#': case ',': case '.':  // NAME(ARG) pasting and a number's 1.0 are the evaluator's to refuse
            continue;
        default: return false;
        }
    }
    return true;
}

// A header of the resource compiler (winuser.rh): a C compile never reads it.
bool isResourceHeader(std::string_view path)
{
    if (path.size() < 3)
        return false;
    const std::string_view suffix = path.substr(path.size() - 3);
    return suffix[0] == '.' && asciiLower(suffix[1]) == 'r' && asciiLower(suffix[2]) == 'h';
}

// The numbers definition i gives its name: its value, and for a generic A/W
// name the other build's too.
void numbersOf(Definitions& defs, std::size_t i, std::vector<std::int64_t>& numbers)
{
    numbers.clear();
    if (!defs.isValued(i))
        return;
    if (const Value& v = defs.valueOf(i); v.number)
        numbers.push_back(*v.number);
    for (const Value& other : defs.otherValuesOf(i))
        if (other.number)
            numbers.push_back(*other.number);
}

// What a definition is found to be, a bit each in one byte per definition:
// what the rows' plan asks of it, and what following references needs on the
// way. The memory of a cold build is at its highest in the plan: one byte, not
// an array per fact.
enum Fact : std::uint8_t {
    listedValued = 1,  // valued and alone of its name (so listed); see NamedFact for the others
    ofAFamily = 2,     // its name is of a message family
    // A message under one of its numbers, if it refers to no message or base
    // (directly or through other names), or if it does:
    messageIfNot = 4,
    messageIfRefers = 8,
    base = 16,  // other messages count from it
    hasReferences = 32,
    refersToOne = 64,  // refers to a message or a base
    // A message or a base, or refers to one: set once known, in the order
    // values were made (a plain number's with its own facts).
    leadsToMessage = 128,
};

// What the other definitions of its name say of a definition of a name
// defined more than once, a byte each: whether it is listed (and valued), and
// for each of its first nNumbersKept numbers whether a listed definition
// before it has that number too (its row is then that one's).
enum NamedFact : std::uint8_t { listedOfItsName = 128 };
constexpr std::size_t nNumbersKept = 7;

// Whether a valued definition lists a message under any of its numbers.
bool listsMessage(std::uint8_t facts)
{
    return (facts & ((facts & refersToOne) != 0 ? messageIfRefers : messageIfNot)) != 0;
}

// What valued definition i's own name and numbers (v, others) say, for
// either answer of whether it refers to a message. A name of no message
// family is no message under any number: most are told apart by that alone,
// looked up once.
std::uint8_t ownFacts(const Definitions& defs, std::size_t i, const Value& v, const std::vector<Value>& others)
{
    const std::string_view name = defs[i].name();
    const bool plain = defs.references(i).empty();
    std::uint8_t facts = plain ? 0 : hasReferences;
    if (!messageFamily(name).empty()) {
        facts |= ofAFamily;
        for (const bool refers : {false, true}) {
            if (refers && plain)
                break;
            bool message = v.number && isMessage(name, *v.number, plain, refers);
            for (const Value& other : others)
                message |= other.number && isMessage(name, *other.number, plain, refers);
            facts |= message ? (refers ? messageIfRefers : messageIfNot) : 0;
        }
    }
    facts |= v.number && isMessageBase(name, *v.number) ? base : 0;
    if (plain && (facts & (messageIfNot | base)) != 0)
        facts |= leadsToMessage;
    return facts;
}

// The numbers of one name's definitions, one after another, reused from name
// to name.
struct NamedNumbers {
    std::vector<std::int64_t> all;
    std::vector<std::size_t> start;  // definition k's numbers from start[k] to start[k + 1]
    std::vector<std::uint8_t> kinds;  // definition k's: valued, a fallback, in a resource-compiler header
    std::vector<std::int64_t> ofCHeaders;
    std::vector<std::int64_t> listedSoFar;
    std::vector<std::int64_t> one;
};

// The NamedFact of every definition of one name (same, in order), from the
// values alone. A definition is passed over
// - when it is a fallback (#ifndef NAME / #define NAME) and its name has a
//   definition outside such a block anywhere in the tree: that one is the
//   name's own, the fallback only stands in where it is missing;
// - when it is in a resource-compiler header and a C header gives its name
//   the same number, not as a fallback: FILE:LINE then names the header a
//   program is compiled with. A number only the .rh gives stays listed.
// Each name's definitions are written by the one task that has the name.
// What only a fallback or a resource-compiler header asks is looked for only
// when the name has one valued: most have neither, and every look is at a
// definition far from the last.
void factsOfName(Definitions& defs, std::span<const std::uint32_t> same, const std::vector<Place>& places,
                 const std::vector<char>& resource,
                 NamedNumbers& numbers, std::vector<std::uint8_t, UnwrittenAllocator<std::uint8_t>>& named)
{
    enum : std::uint8_t { valued = 1, fallback = 2, inResource = 4 };
    numbers.all.clear();
    numbers.start.assign(1, 0);
    numbers.kinds.clear();
    std::uint8_t anyValued = 0;  // the kinds of the valued ones, together
    for (const std::uint32_t j : same) {
        std::uint8_t kinds = 0;
        if (defs.isValued(j)) {
            numbersOf(defs, j, numbers.one);
            numbers.all.insert(numbers.all.end(), numbers.one.begin(), numbers.one.end());
            kinds = valued | (defs[j].fallback() ? fallback : 0) | (resource[places[j].file] != 0 ? inResource : 0);
            anyValued |= kinds;
        }
        numbers.start.push_back(numbers.all.size());
        numbers.kinds.push_back(kinds);
    }
    if (anyValued == 0) {
        for (const std::uint32_t j : same)
            named[j] = 0;
        return;
    }
    const auto numbersOfDefinition = [&](std::size_t k) {
        return std::span<const std::int64_t>(numbers.all.data() + numbers.start[k],
                                             numbers.start[k + 1] - numbers.start[k]);
    };
    const auto among = [](const std::vector<std::int64_t>& in, std::int64_t n) {
        return std::find(in.begin(), in.end(), n) != in.end();
    };
    bool ownDefinition = false;  // one that is not a fallback, valued or not
    if ((anyValued & fallback) != 0)
        for (const std::uint32_t j : same)
            ownDefinition |= !defs[j].fallback();
    numbers.ofCHeaders.clear();
    if ((anyValued & inResource) != 0)
        for (std::size_t k = 0; k < same.size(); ++k)
            if ((numbers.kinds[k] & (fallback | inResource)) == 0) {
                const std::span<const std::int64_t> theirs = numbersOfDefinition(k);
                numbers.ofCHeaders.insert(numbers.ofCHeaders.end(), theirs.begin(), theirs.end());
            }
    numbers.listedSoFar.clear();
    for (std::size_t k = 0; k < same.size(); ++k) {
        const std::uint8_t kinds = numbers.kinds[k];
        const std::span<const std::int64_t> mine = numbersOfDefinition(k);
        bool listed = (kinds & valued) != 0;
        if ((kinds & fallback) != 0)
            listed &= !ownDefinition;
        else if ((kinds & inResource) != 0)
            for (const std::int64_t n : mine)
                listed &= !among(numbers.ofCHeaders, n);
        std::uint8_t fact = 0;
        if (listed) {
            fact = listedOfItsName;
            for (std::size_t m = 0; m < std::min(mine.size(), nNumbersKept); ++m)
                fact |= among(numbers.listedSoFar, mine[m]) ? std::uint8_t(1u << m) : 0;
            numbers.listedSoFar.insert(numbers.listedSoFar.end(), mine.begin(), mine.end());
        }
        named[same[k]] = fact;
    }
}

// The reason a family name has no value, for -v: "undefined name
// CCM_TRANSLATEACCELERATOR".
std::string whyNoValue(const Value& v)
{
    if (v.problem == ValueProblem::undefinedName && v.name == "sizeof")
        return "sizeof, an operator the evaluator does not take";  // no name that is missing
    std::string why(describeProblem(v.problem));
    if (!v.name.empty()) {
        why += v.problem == ValueProblem::cycle ? " (through " : " ";
        why += v.name;
        if (v.problem == ValueProblem::cycle)
            why += ')';
    }
    return why;
}

}  // namespace

HeaderIndexViews indexHeaderTreeViews(HeaderTree tree)
{
    HeaderIndexViews index;
    index.files = std::move(tree.files);
    index.problems = std::move(tree.problems);
    std::vector<Place> places = std::move(tree.places);
    std::vector<std::uint32_t> conditions = std::move(tree.conditions);
    const std::vector<std::string_view> conditionTexts = std::move(tree.conditionTexts);
    // Held so that its tables (names, values, references: about as much as
    // the definitions themselves) are freed before the rows are made.
    std::optional<Definitions> table(std::in_place, std::move(tree.definitions));
    Definitions& defs = *table;

    // The family names, and every definition whose text may be a number
    // (field constants, notification codes), with what they refer to.
    defs.valueEach([](const Definition& d) { return mayBeNumber(d) || !messageFamily(d.name()).empty(); });

    // 12 bytes a row: the definition and the row's kinds in one number (no
    // tree has 2^29 definitions: 24 bytes each, that is 12 GiB of them),
    // the row's number in two halves.
    if (defs.size() >= (std::size_t{1} << 29))
        throw std::length_error("a header tree of 2^29 definitions or more");
    constexpr std::uint32_t messageRow = 1, definitionRow = 2, unvaluedRow = 4;  // a row's kinds
    struct Row {
        std::uint32_t atAndKinds;
        std::uint32_t low;
        std::uint32_t high;

        Row(std::size_t at, std::uint32_t kinds, std::int64_t number)
            : atAndKinds(static_cast<std::uint32_t>(at) << 3 | kinds), low(static_cast<std::uint32_t>(number)),
              high(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number) >> 32))
        {
        }
        std::size_t at() const { return atAndKinds >> 3; }
        std::uint32_t kinds() const { return atAndKinds & 7; }
        std::int64_t number() const { return static_cast<std::int64_t>(std::uint64_t{high} << 32 | low); }
    };
    static_assert(sizeof(Row) == 12);
    // A block of definitions: its rows, in two runs by definition, each in
    // order: those known from the definition alone, and those that wait for
    // what others say (the facts along references, the other definitions of
    // its name). The rows are made from both, in the definitions' order.
    struct Block {
        std::vector<Row> rows;
        std::vector<std::uint32_t> waiting;  // definitions whose rows are made later
        std::vector<Row> laterRows;
        std::vector<std::string> whys;
        std::size_t messageRows = 0;  // the rows of each kind, counted as they are made
        std::size_t definitionRows = 0;
    };
    constexpr std::size_t nBlock = 4096;
    const std::size_t blockCount = (defs.size() + nBlock - 1) / nBlock;
    std::vector<Block> blocks(blockCount);

    // On threads, in one round: each definition's own facts, a block of
    // definitions a task (they read only values already made); then the
    // facts along references on this thread, while the others find what the
    // other definitions of its name say of a definition, a range of names a
    // task (see definitionsOfName). Each byte of facts is written by its
    // block's task (a definition not valued has none of the facts), each of
    // named by its name's, so that their pages are first touched on those
    // threads. A definition alone of its name and of no message family is
    // listed, and lists no message under any number: its rows are made with
    // its facts, as most are.
    std::vector<char> resource(index.files.size());
    for (std::size_t f = 0; f < index.files.size(); ++f)
        resource[f] = isResourceHeader(index.files[f]);
    std::vector<std::uint8_t, UnwrittenAllocator<std::uint8_t>> facts(defs.size());
    std::vector<std::uint8_t, UnwrittenAllocator<std::uint8_t>> named(defs.size());  // see NamedFact
    constexpr std::size_t nNames = 8192;
    const std::size_t nameTasks = (defs.nameCount() + nNames - 1) / nNames;
    const auto ownFactsOfBlock = [&](std::size_t b) {
        Block& block = blocks[b];
        block.rows.reserve(nBlock / 2);  // about as many as a block gives: room taken once, mostly
        for (std::size_t i = b * nBlock; i < std::min(defs.size(), (b + 1) * nBlock); ++i) {
            if (!defs.isValued(i)) {
                facts[i] = 0;
                continue;
            }
            const Value v = defs.valueOf(i);
            const std::vector<Value>& others = defs.otherValuesOf(i);
            std::uint8_t f = ownFacts(defs, i, v, others);
            const bool alone = defs.aloneOfItsName(i);
            if (alone)
                f |= listedValued;
            facts[i] = f;
            if (!alone || (f & ofAFamily) != 0) {
                block.waiting.push_back(static_cast<std::uint32_t>(i));
                continue;
            }
            if (v.number)
                block.rows.emplace_back(i, definitionRow, *v.number);
            for (const Value& other : others)
                if (other.number)
                    block.rows.emplace_back(i, definitionRow, *other.number);
        }
        block.definitionRows = block.rows.size();
    };
    // Facts that follow references, in the order values were made, which
    // puts every definition after those it refers to. A definition that
    // refers to nothing was done with its own facts: it never refers to a
    // message, so all it can say is known from its own. On this thread once
    // every block's own facts are found, while the others go on with the
    // names.
    const auto alongReferences = [&] {
        for (const std::uint32_t i : defs.valuedInOrder()) {
            std::uint8_t f = facts[i];
            if ((f & hasReferences) == 0)
                continue;
            bool refers = false;
            for (const std::uint32_t r : defs.references(i))
                refers |= (facts[r] & leadsToMessage) != 0;
            const bool message = (f & (refers ? messageIfRefers : messageIfNot)) != 0;
            f |= refers ? refersToOne : 0;
            f |= message || refers || (f & base) != 0 ? leadsToMessage : 0;
            facts[i] = f;
        }
    };
    onThreadsWithBetween(blockCount, ownFactsOfBlock, alongReferences, nameTasks, [&](std::size_t t) {
        NamedNumbers numbers;
        for (std::size_t k = t * nNames; k < std::min(defs.nameCount(), (t + 1) * nNames); ++k)
            if (const std::span<const std::uint32_t> same = defs.definitionsOfName(k); same.size() > 1)
                factsOfName(defs, same, places, resource, numbers, named);
    });

    // The rows of the definitions that waited, block by block on threads.
    // Each (name, number) pair once, at its first listed definition; a
    // message under a name of a family once, at the first listed definition
    // that lists it: for those few, and for a definition of more numbers
    // than NamedFact keeps, the name's earlier definitions are looked at
    // again. An unvalued row's number is the place of its reason in its
    // block's.
    const auto isListedValued = [&](std::size_t j) {
        return (facts[j] & listedValued) != 0 || (named[j] & listedOfItsName) != 0;
    };
    onThreads(blockCount, 0, [&](std::size_t b) {
        Block& block = blocks[b];
        std::vector<Row>& rows = block.laterRows;
        std::vector<std::int64_t> numbers;
        std::vector<std::int64_t> earlier;
        for (const std::uint32_t i : block.waiting) {
            if (!isListedValued(i))
                continue;
            const std::uint8_t f = facts[i];
            const Definition& d = defs[i];
            numbersOf(defs, i, numbers);
            const bool family = (f & ofAFamily) != 0;
            const bool alone = defs.aloneOfItsName(i);
            // Looked up once for all its numbers, and only where the facts
            // of its name do not say it.
            const bool lookAgain = !alone && (family || numbers.size() > nNumbersKept);
            const std::span<const std::uint32_t> sameName =
                lookAgain && !numbers.empty() ? defs.sameName(i) : std::span<const std::uint32_t>();
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                const std::int64_t n = numbers[k];
                // One number: the facts say it already.
                const bool message =
                    family && (numbers.size() == 1 ? listsMessage(f)
                                                   : isMessage(d.name(), n, (f & hasReferences) == 0,
                                                               (f & refersToOne) != 0));
                bool seenDefinition = !alone && !lookAgain && (named[i] >> k & 1) != 0;
                bool seenMessage = false;
                for (const std::uint32_t j : sameName) {
                    if (j >= i)
                        break;
                    if (!isListedValued(j))
                        continue;
                    numbersOf(defs, j, earlier);
                    if (std::find(earlier.begin(), earlier.end(), n) != earlier.end()) {
                        seenDefinition = true;
                        seenMessage |= listsMessage(facts[j]);
                    }
                }
                const std::uint32_t kinds = (message && !seenMessage ? messageRow : 0u) |
                                            (!seenDefinition ? definitionRow : 0u);
                if (kinds != 0) {
                    rows.emplace_back(i, kinds, n);
                    block.messageRows += (kinds & messageRow) != 0;
                    block.definitionRows += (kinds & definitionRow) != 0;
                }
            }
            if (numbers.empty() && family) {
                if (const Value v = defs.valueOf(i); v.problem != ValueProblem::functionLike) {
                    rows.emplace_back(i, unvaluedRow, static_cast<std::int64_t>(block.whys.size()));
                    block.whys.push_back(whyNoValue(v));
                }
            }
        }
    });
    facts = {};
    named = {};
    std::vector<Definition> definitions = std::move(*table).release();
    // The table's many small parts freed on a thread of their own while the
    // rows are made (here when no thread can be had); its large arrays here,
    // before the rows take their memory.
    std::jthread freeingSmall;
    try {
        freeingSmall = std::jthread([small = std::move(*table).releaseManySmall()]() mutable {
            const Definitions::ManySmall gone = std::move(small);
        });
    } catch (const std::system_error&) {
    }
    table.reset();
    // The rows, made block by block on threads, each block's straight into
    // its places in the index (counted first): the same rows in the same
    // order as one thread makes them. Their texts are views into the tree's
    // kept text, which the index takes over; the reasons for -v are kept
    // there too.
    struct Start {
        std::size_t message = 0;
        std::size_t definition = 0;
        std::size_t unvalued = 0;
    };
    std::vector<Start> starts(blockCount + 1);
    std::vector<std::vector<std::string_view>> whys(blockCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
        starts[b + 1] = {starts[b].message + blocks[b].messageRows, starts[b].definition + blocks[b].definitionRows,
                         starts[b].unvalued + blocks[b].whys.size()};
        for (const std::string& why : blocks[b].whys)
            whys[b].push_back(tree.text.keep(why));
    }
    index.messages.resize(starts[blockCount].message);
    index.definitions.resize(starts[blockCount].definition);
    index.unvalued.resize(starts[blockCount].unvalued);
    index.definitionRuns.resize(blockCount);
    onThreads(blockCount, 0, [&](std::size_t b) {
        Start at = starts[b];
        std::size_t definitionText = 0;
        const std::vector<Row>& known = blocks[b].rows;
        const std::vector<Row>& later = blocks[b].laterRows;
        for (std::size_t a = 0, c = 0; a < known.size() || c < later.size();) {
            const Row& row = c == later.size() || (a < known.size() && known[a].at() < later[c].at()) ? known[a++]
                                                                                                    : later[c++];
            const std::size_t i = row.at();
            const std::string_view name = definitions[i].name();
            const std::string_view around = conditionTexts[conditions[i]];
            if (row.kinds() & messageRow)
                index.messages[at.message++] = {name, static_cast<WORD>(row.number()), places[i], around};
            if (row.kinds() & definitionRow) {
                index.definitions[at.definition++] = {name, row.number(), places[i], around};
                definitionText += name.size() + around.size();
            }
            if (row.kinds() & unvaluedRow)
                index.unvalued[at.unvalued++] = {name, places[i], whys[b][static_cast<std::size_t>(row.number())]};
        }
        index.definitionRuns[b] = {starts[b + 1].definition - starts[b].definition, definitionText};
    });
    index.text = std::move(tree.text);
    // The rest of the tree, freed. The heap is not trimmed: what the kept
    // index's encoding takes after this stays well below the plan's highest
    // (measured: 31-33 MB against 40 for MinGW-w64's folder).
    blocks = {};
    definitions = {};
    places = {};
    conditions = {};
    return index;
}

HeaderIndex indexHeaderTree(HeaderTree tree)
{
    HeaderIndexViews views = indexHeaderTreeViews(std::move(tree));
    HeaderIndex index;
    index.files = std::move(views.files);
    index.problems = std::move(views.problems);
    index.messages.reserve(views.messages.size());
    for (const HeaderIndexViews::Message& m : views.messages)
        index.messages.push_back({std::string(m.name), m.number, m.place, std::string(m.conditions)});
    index.definitions.reserve(views.definitions.size());
    for (const HeaderIndexViews::Definition& d : views.definitions)
        index.definitions.push_back({std::string(d.name), d.value, d.place, std::string(d.conditions)});
    index.unvalued.reserve(views.unvalued.size());
    for (const HeaderIndexViews::Unvalued& u : views.unvalued)
        index.unvalued.push_back({std::string(u.name), u.place, std::string(u.why)});
    return index;
}

HeaderIndex buildHeaderIndex(const std::string& root, const std::vector<std::string>& includeDirs,
                             const TreeReading& how)
{
    return indexHeaderTree(readHeaderTree(root, includeDirs, how));
}

std::vector<const IndexedMessage*> messagesNumbered(const HeaderIndex& index, WORD number)
{
    std::vector<const IndexedMessage*> found;
    for (const IndexedMessage& m : index.messages)
        if (m.number == number)
            found.push_back(&m);
    return found;
}
