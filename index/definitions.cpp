#include "index/definitions.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <utility>

#include "index/byte_hash.h"
#include "index/on_threads.h"

#include "table/char_class.h"

// Names of the text of one definition, valued from definitions already done.
class Definitions::Lookup : public NameValues {
public:
    Lookup(const Definitions& defs, std::size_t at) : defs_(defs), at_(at) {}

    Value valueOf(std::string_view name) override
    {
        // The names of the text were resolved when its references were
        // collected: a look along those few is cheaper than the name table.
        std::size_t target = none;
        for (const std::size_t r : defs_.references(at_))
            if (defs_.defs_[r].name() == name) {
                target = r;
                break;
            }
        if (target == none)
            target = defs_.resolve(name, at_);
        if (target == none)
            return Value::notANumber(ValueProblem::undefinedName, name);
        if (defs_.state_[target] != State::done)
            return Value::notANumber(ValueProblem::cycle, name);
        // What went wrong further down the chain is what the user needs to hear.
        return unkept(defs_.values_[defs_.entryOf_[target]]);
    }

private:
    const Definitions& defs_;
    std::size_t at_;
};

namespace {

std::uint64_t hashOf(std::string_view name) { return hashOfBytes(name); }

// A slot: the upper half of the name's hash beside 1 + its stretch, so that
// a probe compares names only when the hashes agree.
constexpr std::uint64_t slotOf(std::uint64_t hash, std::uint32_t stretch)
{
    return (hash & 0xFFFFFFFF00000000ull) | (std::uint64_t{stretch} + 1);
}
constexpr std::uint32_t stretchInSlot(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
constexpr bool sameHash(std::uint64_t slot, std::uint64_t hash) { return (slot ^ hash) >> 32 == 0; }

}  // namespace

Definitions::Definitions(std::vector<Definition> defs)
    : defs_(std::move(defs)), state_(defs_.size(), State::unvisited), entryOf_(defs_.size(), noEntry)
{
    // Half as many slots again as definitions, not the next power of two: a
    // tree's quarter of a million names would leave half a million slots,
    // 4 MB, mostly empty (a slot is found by multiplying, not masking).
    slots_.assign(std::max<std::size_t>(16, defs_.size() + defs_.size() / 2), 0);
    std::vector<std::uint32_t> stretchOfDef(defs_.size());
    std::vector<std::uint32_t> firstDef;  // of each stretch, while byName_ is not yet filled
    firstDef.reserve(defs_.size());
    stretches_.reserve(defs_.size());
    // The hashes first, so that the slot a name will probe is fetched from
    // memory well before the probe: the table is far larger than a cache.
    // Made on threads, a block each: every name's bytes are read once.
    std::vector<std::uint64_t> hashes(defs_.size());
    constexpr std::size_t nHashBlock = 16384;
    onThreads((defs_.size() + nHashBlock - 1) / nHashBlock, 0, [&](std::size_t b) {
        for (std::size_t i = b * nHashBlock; i < std::min(defs_.size(), (b + 1) * nHashBlock); ++i)
            hashes[i] = hashOf(defs_[i].name());
    });
    constexpr std::size_t nAhead = 16;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        if (i + nAhead < defs_.size())
            __builtin_prefetch(&slots_[slotFor(hashes[i + nAhead])]);
        const std::uint64_t hash = hashes[i];
        std::size_t slot = slotFor(hash);
        for (;;) {
            if (slots_[slot] == 0) {
                stretches_.push_back({0, 0});
                slots_[slot] = slotOf(hash, static_cast<std::uint32_t>(stretches_.size() - 1));
                break;
            }
            if (sameHash(slots_[slot], hash) && defs_[firstDef[stretchInSlot(slots_[slot])]].name() == defs_[i].name())
                break;
            if (++slot == slots_.size())
                slot = 0;
        }
        stretchOfDef[i] = stretchInSlot(slots_[slot]);
        if (stretches_[stretchOfDef[i]].count++ == 0)
            firstDef.push_back(static_cast<std::uint32_t>(i));
    }
    hashes = {};
    firstDef = {};
    std::uint32_t offset = 0;
    for (Stretch& s : stretches_) {
        s.first = offset;
        offset += s.count;
        s.count = 0;
    }
    stretches_.shrink_to_fit();
    byName_.resize(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        Stretch& s = stretches_[stretchOfDef[i]];
        byName_[s.first + s.count++] = static_cast<std::uint32_t>(i);
    }
    alone_.assign((defs_.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (stretches_[stretchOfDef[i]].count == 1)
            alone_[i / 64] |= std::uint64_t{1} << (i % 64);
}

std::size_t Definitions::slotFor(std::uint64_t hash) const
{
    // The slot's share of the hash is its upper half; the lower half picks it.
    return static_cast<std::size_t>(((hash & 0xFFFFFFFFull) * slots_.size()) >> 32);
}

const Definitions::Stretch* Definitions::stretchOf(std::string_view name) const
{
    const std::uint64_t hash = hashOf(name);
    std::size_t slot = slotFor(hash);
    for (;;) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0)
            return nullptr;
        if (sameHash(entry, hash)) {
            const Stretch& s = stretches_[stretchInSlot(entry)];
            if (defs_[byName_[s.first]].name() == name)
                return &s;
        }
        if (++slot == slots_.size())
            slot = 0;
    }
}

std::span<const std::uint32_t> Definitions::sameName(std::size_t i) const
{
    // Found by the name again rather than kept beside every definition: it
    // is asked of few.
    const Stretch& s = *stretchOf(defs_[i].name());
    return {byName_.data() + s.first, s.count};
}

std::vector<std::size_t> Definitions::definitionsOf(std::string_view name) const
{
    std::vector<std::size_t> all;
    if (const Stretch* s = stretchOf(name))
        all.assign(byName_.begin() + s->first, byName_.begin() + s->first + s->count);
    return all;
}

std::size_t Definitions::resolve(std::string_view name, std::size_t at) const
{
    const Stretch* s = stretchOf(name);
    if (s == nullptr)
        return none;
    const auto begin = byName_.begin() + s->first;
    const auto end = begin + s->count;
    const auto after = std::lower_bound(begin, end, at);
    return after == begin ? *begin : *(after - 1);
}

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isName(std::string_view s)
{
    if (s.empty() || (s.front() >= '0' && s.front() <= '9'))
        return false;
    for (const char c : s)
        if (!isNameChar(c))
            return false;
    return true;
}

// NAME(ARG) split into its two names, or false.
bool splitUse(std::string_view text, std::string_view& macro, std::string_view& argument)
{
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || text.back() != ')')
        return false;
    macro = trim(text.substr(0, open));
    argument = trim(text.substr(open + 1, text.size() - open - 2));
    return isName(macro) && isName(argument);
}

// The name that the body "(p) p##S" or "(p) P##p" makes of argument, or "".
std::string pastedName(std::string_view macroText, std::string_view argument)
{
    const std::size_t close = macroText.find(')');
    if (macroText.empty() || macroText.front() != '(' || close == std::string_view::npos)
        return {};
    const std::string_view parameter = trim(macroText.substr(1, close - 1));
    const std::string_view body = trim(macroText.substr(close + 1));
    const std::size_t paste = body.find("##");
    if (!isName(parameter) || paste == std::string_view::npos)
        return {};
    const std::string_view left = trim(body.substr(0, paste));
    const std::string_view right = trim(body.substr(paste + 2));
    if (!isName(left) || !isName(right))
        return {};
    if (left == parameter && right != parameter)
        return std::string(argument) + std::string(right);
    if (right == parameter && left != parameter)
        return std::string(left) + std::string(argument);
    return {};
}

}  // namespace

bool Definitions::findReferences(std::size_t i, std::vector<std::uint32_t>& found,
                                 std::vector<std::string>& pasted) const
{
    const Definition& d = defs_[i];
    if (d.functionLike() || d.valueTooLong())
        return false;  // valued without looking at the text
    std::string_view macro;
    std::string_view argument;
    if (splitUse(d.value(), macro, argument)) {
        const std::size_t m = resolve(macro, i);
        if (m != none && defs_[m].functionLike()) {
            std::string name = pastedName(defs_[m].value(), argument);
            if (!name.empty()) {
                // The name in effect first, then those the macro's other
                // definitions make (the UNICODE form beside the ANSI one).
                std::vector<std::string> names{std::move(name)};
                for (const std::size_t other : sameName(m)) {
                    if (other == m || !defs_[other].functionLike())
                        continue;
                    std::string otherName = pastedName(defs_[other].value(), argument);
                    if (!otherName.empty() && std::find(names.begin(), names.end(), otherName) == names.end())
                        names.push_back(std::move(otherName));
                }
                for (const std::string& n : names)
                    if (const std::size_t target = resolve(n, i); target != none)
                        found.push_back(static_cast<std::uint32_t>(target));
                pasted = std::move(names);
                return true;
            }
        }
    }
    for (const std::string_view name : namesIn(d.value()))
        if (const std::size_t target = resolve(name, i); target != none)
            found.push_back(static_cast<std::uint32_t>(target));
    return false;
}

std::uint32_t Definitions::enter(std::size_t i)
{
    entryOf_[i] = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
    values_.emplace_back();
    return entryOf_[i];
}

void Definitions::collectReferences(std::size_t i)
{
    const std::uint32_t first = static_cast<std::uint32_t>(references_.size());
    std::vector<std::string> pasted;
    if (findReferences(i, references_, pasted))
        pasted_.emplace(i, std::move(pasted));
    Entry& e = entries_[enter(i)];
    e.firstReference = first;
    e.referenceCount = static_cast<std::uint32_t>(references_.size() - first);
}

Definitions::KeptValue Definitions::kept(const Value& v)
{
    return {v.number.value_or(0), v.name.data(), static_cast<std::uint32_t>(v.name.size()), v.problem,
            v.number.has_value()};
}

Value Definitions::unkept(const KeptValue& v)
{
    Value value;
    if (v.hasNumber)
        value.number = v.number;
    value.problem = v.problem;
    value.name = {v.name, v.nameSize};
    return value;
}

namespace {

// The names of a text none of whose names has a definition: each is
// undefined, as Lookup would say; that one did resolve is noted, and the
// value made with this is then not used.
class NoNames : public NameValues {
public:
    explicit NoNames(const Definitions& defs) : defs_(defs) {}
    Value valueOf(std::string_view name) override
    {
        resolved |= defs_.resolve(name, 0) != Definitions::none;
        return Value::notANumber(ValueProblem::undefinedName, name);
    }
    bool resolved = false;

private:
    const Definitions& defs_;
};

}  // namespace

void Definitions::valueEach(const std::function<bool(const Definition&)>& wanted, unsigned threads)
{
    // First, on threads, what needs no other definition's value: which
    // definitions are wanted; then, once each has its entry, in order, what
    // each refers to and the value of each that refers to none, written in
    // its entry. Blocks of definitions, each block's references put in place
    // in order, so the valuing below meets exactly what it would have found
    // itself.
    constexpr std::size_t nBlock = 2048;
    struct Block {
        std::vector<std::uint32_t> wanted;      // positions, in order
        std::vector<std::uint32_t> references;  // of each wanted one in turn
        std::vector<std::pair<std::uint32_t, std::vector<std::string>>> pasted;
    };
    const std::size_t blockCount = (defs_.size() + nBlock - 1) / nBlock;
    std::vector<Block> blocks(blockCount);
    onThreads(blockCount, threads, [&](std::size_t b) {
        Block& block = blocks[b];
        const std::size_t end = std::min(defs_.size(), (b + 1) * nBlock);
        for (std::size_t i = b * nBlock; i < end; ++i)
            if (state_[i] == State::unvisited && wanted(defs_[i]))
                block.wanted.push_back(static_cast<std::uint32_t>(i));
    });

    std::size_t wantedCount = 0;
    for (const Block& block : blocks)
        wantedCount += block.wanted.size();
    // The wanted and what they refer to: room for about as many again.
    entries_.reserve(entries_.size() + wantedCount + wantedCount / 8);
    values_.reserve(entries_.capacity());
    std::vector<std::uint32_t> order;
    order.reserve(wantedCount);
    for (const Block& block : blocks)
        for (const std::uint32_t i : block.wanted) {
            enter(i);
            state_[i] = State::collected;
            order.push_back(i);
        }

    onThreads(blockCount, threads, [&](std::size_t b) {
        Block& block = blocks[b];
        std::vector<std::string> pasted;
        for (const std::uint32_t i : block.wanted) {
            Entry& e = entries_[entryOf_[i]];
            const std::size_t first = block.references.size();
            if (findReferences(i, block.references, pasted)) {
                block.pasted.emplace_back(i, std::move(pasted));
                pasted.clear();
            } else if (block.references.size() == first && !defs_[i].functionLike() && !defs_[i].valueTooLong()) {
                NoNames names(*this);
                const Value v = evaluateExpression(defs_[i].value(), names);
                if (!names.resolved) {
                    values_[entryOf_[i]] = kept(v);
                    e.precomputed = true;
                }
            }
            e.firstReference = static_cast<std::uint32_t>(first);  // in the block's, for now
            e.referenceCount = static_cast<std::uint32_t>(block.references.size() - first);
        }
    });

    for (Block& block : blocks) {
        const auto base = static_cast<std::uint32_t>(references_.size());
        for (const std::uint32_t i : block.wanted)
            entries_[entryOf_[i]].firstReference += base;
        references_.insert(references_.end(), block.references.begin(), block.references.end());
        for (auto& [i, names] : block.pasted)
            pasted_.emplace(i, std::move(names));
        block = {};
    }
    // The blocks were made on the threads and are freed here: their memory
    // stays with those threads' heaps, beside the values made next, unless
    // it is given back.
    ::malloc_trim(0);
    // Then each in order, as valueOf one after another.
    for (const std::uint32_t i : order)
        valueOf(i);
}

void Definitions::computeValue(std::size_t i)
{
    const Definition& d = defs_[i];
    const std::uint32_t entry = entryOf_[i];
    if (entries_[entry].precomputed) {
        state_[i] = State::done;
        finished_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    Lookup lookup(*this, i);
    Value value;
    if (d.functionLike()) {
        value = Value::notANumber(ValueProblem::functionLike);
    } else if (d.valueTooLong()) {
        value = Value::notANumber(ValueProblem::tooLong);
    } else if (const auto pasted = pasted_.find(i); pasted != pasted_.end()) {
        value = lookup.valueOf(pasted->second.front());
        std::vector<Value> others;
        for (std::size_t k = 1; k < pasted->second.size(); ++k)
            others.push_back(lookup.valueOf(pasted->second[k]));
        if (!others.empty()) {
            otherValues_.push_back(std::move(others));
            entries_[entry].others = static_cast<std::uint32_t>(otherValues_.size());
        }
    } else {
        value = evaluateExpression(d.value(), lookup);
    }
    values_[entry] = kept(value);
    state_[i] = State::done;
    finished_.push_back(static_cast<std::uint32_t>(i));
}

const std::vector<Value>& Definitions::otherValuesOf(std::size_t i) const
{
    static const std::vector<Value> noOthers;
    if (entryOf_[i] == noEntry || entries_[entryOf_[i]].others == 0)
        return noOthers;
    return otherValues_[entries_[entryOf_[i]].others - 1];
}

Value Definitions::valueOf(std::size_t i)
{
    if (state_[i] == State::done)
        return unkept(values_[entryOf_[i]]);
    // Depth-first over references; each frame is a definition and how many of
    // its references have been pushed. The stack is kept from call to call:
    // a tree's hundred thousand definitions are valued one call each.
    std::vector<std::pair<std::size_t, std::size_t>>& stack = stack_;
    stack.clear();
    if (state_[i] == State::unvisited)
        collectReferences(i);
    state_[i] = State::inProgress;
    stack.emplace_back(i, 0);
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        // By position: collecting a reference's references grows the arrays.
        const Entry refs = entries_[entryOf_[current]];
        if (next < refs.referenceCount) {
            const std::size_t target = references_[refs.firstReference + next++];
            if (state_[target] == State::unvisited || state_[target] == State::collected) {
                if (state_[target] == State::unvisited)
                    collectReferences(target);
                state_[target] = State::inProgress;
                stack.emplace_back(target, 0);
            }
            continue;
        }
        computeValue(current);
        stack.pop_back();
    }
    return unkept(values_[entryOf_[i]]);
}
