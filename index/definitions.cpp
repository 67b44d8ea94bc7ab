#include "index/definitions.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <memory>
#include <thread>
#include <utility>

#include "index/byte_hash.h"
#include "index/on_threads.h"

#include "table/char_class.h"
#include "table/cores.h"

// Names of the text of one definition, valued from definitions already done.
class Definitions::Lookup : public NameValues {
public:
    Lookup(const Definitions& defs, std::size_t at) : defs_(defs), at_(at) {}

    Value valueOf(std::string_view name) override
    {
        // The names of the text were resolved when its references were
        // collected: a look along those few is cheaper than the name table.
        // The evaluator asks only names that namesIn finds (or, for
        // NAME(ARG), the names pasted), so one not among them found no
        // definition then and would find none now.
        std::size_t target = none;
        for (const std::size_t r : defs_.references(at_))
            if (defs_.defs_[r].name() == name) {
                target = r;
                break;
            }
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
    slots_.resize(std::max<std::size_t>(16, defs_.size() + defs_.size() / 2));
    // Room for a stretch per definition; only those made are ever touched,
    // so what is left over costs no memory, and is not copied away.
    stretches_.reserve(defs_.size());
    // The hashes first, so that the slot a name will probe is fetched from
    // memory well before the probe: the table is far larger than a cache.
    // Made on threads, a block each: every name's bytes are read once. The
    // hashes and the slots are left unwritten until then, and the slots
    // zeroed there too: fresh memory is slow to come by, a page at a time,
    // and their pages are then first touched side by side. Once a name is
    // in the table its hash is done with, and its place holds the name's
    // stretch instead, which spares an array of its own.
    const std::unique_ptr<std::uint64_t[]> hashes(new std::uint64_t[defs_.size()]);
    constexpr std::size_t nHashBlock = 16384;
    const std::size_t hashBlocks = std::max<std::size_t>(1, (defs_.size() + nHashBlock - 1) / nHashBlock);
    const std::size_t slotsPerBlock = (slots_.size() + hashBlocks - 1) / hashBlocks;
    onThreads(hashBlocks, 0, [&](std::size_t b) {
        const std::size_t begin = b * nHashBlock;
        const std::size_t end = std::min(defs_.size(), (b + 1) * nHashBlock);
        for (std::size_t i = begin; i < end; ++i)
            hashes[i] = hashOf(defs_[i].name());
        const std::size_t first = std::min(slots_.size(), b * slotsPerBlock);
        std::fill(slots_.begin() + first, slots_.begin() + std::min(slots_.size(), first + slotsPerBlock), 0);
    });
    // While the table is filled, a stretch's first holds its first
    // definition, whose name a probe compares; its place in byName_ after.
    constexpr std::size_t nAhead = 16;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        if (i + nAhead < defs_.size())
            __builtin_prefetch(&slots_[slotFor(hashes[i + nAhead])]);
        const std::uint64_t hash = hashes[i];
        std::size_t slot = slotFor(hash);
        for (;;) {
            if (slots_[slot] == 0) {
                stretches_.push_back({static_cast<std::uint32_t>(i), 0});
                slots_[slot] = slotOf(hash, static_cast<std::uint32_t>(stretches_.size() - 1));
                break;
            }
            if (sameHash(slots_[slot], hash) &&
                defs_[stretches_[stretchInSlot(slots_[slot])].first].name() == defs_[i].name())
                break;
            if (++slot == slots_.size())
                slot = 0;
        }
        const std::uint32_t stretch = stretchInSlot(slots_[slot]);
        hashes[i] = stretch;
        ++stretches_[stretch].count;
    }
    // A name defined once, as most are, keeps its definition in its
    // stretch, not in byName_: its lookups then go one step less far.
    // Found from the stretches, in one pass along them with the places in
    // byName_ of the others: the bits are few enough to stay in the cache,
    // where a look at each definition's stretch would fetch one at random.
    alone_.assign((defs_.size() + 63) / 64, 0);
    std::uint32_t offset = 0;
    for (Stretch& s : stretches_) {
        if (s.count == 1) {
            alone_[s.first / 64] |= std::uint64_t{1} << (s.first % 64);
            continue;
        }
        s.first = offset;
        offset += s.count;
        s.count = 0;
    }
    byName_.resize(offset);
    for (std::size_t w = 0; w < alone_.size(); ++w)
        for (std::uint64_t others = ~alone_[w]; others != 0; others &= others - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(others));
            if (i >= defs_.size())
                break;
            Stretch& s = stretches_[hashes[i]];
            byName_[s.first + s.count++] = static_cast<std::uint32_t>(i);
        }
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
            if (defs_[s.count == 1 ? s.first : byName_[s.first]].name() == name)
                return &s;
        }
        if (++slot == slots_.size())
            slot = 0;
    }
}

std::span<const std::uint32_t> Definitions::definitionsIn(const Stretch& s) const
{
    if (s.count == 1)
        return {&s.first, 1};
    return {byName_.data() + s.first, s.count};
}

std::span<const std::uint32_t> Definitions::sameName(std::size_t i) const
{
    // Found by the name again rather than kept beside every definition: it
    // is asked of few.
    return definitionsIn(*stretchOf(defs_[i].name()));
}

std::vector<std::size_t> Definitions::definitionsOf(std::string_view name) const
{
    std::vector<std::size_t> all;
    if (const Stretch* s = stretchOf(name)) {
        const std::span<const std::uint32_t> in = definitionsIn(*s);
        all.assign(in.begin(), in.end());
    }
    return all;
}

std::size_t Definitions::resolve(std::string_view name, std::size_t at) const
{
    const Stretch* s = stretchOf(name);
    if (s == nullptr)
        return none;
    if (s->count == 1)
        return s->first;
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
    entries_.push_back(Entry{});
    values_.push_back(KeptValue{});
    return entryOf_[i];
}

void Definitions::collectReferences(std::size_t i)
{
    const std::uint32_t first = static_cast<std::uint32_t>(references_.size());
    std::vector<std::string> pasted;
    const bool pastes = findReferences(i, references_, pasted);
    if (pastes)
        pasted_.emplace(i, std::move(pasted));
    Entry& e = entries_[enter(i)];
    e.pasted = pastes;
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
            if (state_[i] == State::unvisited && wanted(defs_[i])) {
                block.wanted.push_back(static_cast<std::uint32_t>(i));
                state_[i] = State::collected;
            }
    });

    // Each block's wanted get their entries in order, from where the
    // blocks before end; the threads then write them, and what each refers
    // to and the value of each that refers to none, each its block's.
    std::vector<std::size_t> firstOf(blockCount + 1, entries_.size());
    for (std::size_t b = 0; b < blockCount; ++b)
        firstOf[b + 1] = firstOf[b] + blocks[b].wanted.size();
    const std::size_t wantedCount = firstOf[blockCount] - firstOf[0];
    // The wanted and what they refer to: room for about as many again. The
    // wanted's entries are left for the threads to write, not zeroed here
    // first: their pages are then first touched on the threads too.
    entries_.reserve(entries_.size() + wantedCount + wantedCount / 8);
    values_.reserve(entries_.capacity());
    entries_.resize(firstOf[blockCount]);
    values_.resize(firstOf[blockCount]);
    // Not zeroed here: the threads write it.
    const std::unique_ptr<std::uint32_t[]> order(new std::uint32_t[wantedCount]);
    // The ordering pass appends every wanted one to valuedInOrder: the
    // room's pages are made ready by the first task here, beside the
    // others, rather than one by one on this thread as the pass writes them.
    finished_.reserve(entries_.capacity());
    auto readyRoomForOrder = [&] {
#ifdef MADV_POPULATE_WRITE
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(finished_.data() + finished_.size());
        const auto end = reinterpret_cast<std::uintptr_t>(finished_.data() + finished_.size() + wantedCount);
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t last = end / page * page;
        if (first < last)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);  // a hint: may fail
#endif
    };

    onThreads(blockCount + 1, threads, [&](std::size_t task) {
        if (task == 0) {
            readyRoomForOrder();
            return;
        }
        const std::size_t b = task - 1;
        Block& block = blocks[b];
        std::vector<std::string> pasted;
        std::size_t entry = firstOf[b];
        for (const std::uint32_t i : block.wanted) {
            order[entry - firstOf[0]] = i;
            entryOf_[i] = static_cast<std::uint32_t>(entry);
            Entry e{};
            KeptValue value{};
            const std::size_t first = block.references.size();
            if (findReferences(i, block.references, pasted)) {
                block.pasted.emplace_back(i, std::move(pasted));
                pasted.clear();
                e.pasted = true;
            } else if (block.references.size() == first && !defs_[i].functionLike() && !defs_[i].valueTooLong()) {
                NoNames names(*this);
                const Value v = evaluateExpression(defs_[i].value(), names);
                if (!names.resolved) {
                    value = kept(v);
                    e.precomputed = true;
                }
            }
            // Whether the ordering will have placed all it refers to by the
            // time it comes to it: those valued already and the wanted
            // before it (each placed at its turn, if not before).
            e.settled = true;
            for (std::size_t k = first; k < block.references.size(); ++k) {
                const std::uint32_t r = block.references[k];
                e.settled &= state_[r] == State::done || (state_[r] == State::collected && r < i);
            }
            e.firstReference = static_cast<std::uint32_t>(first);  // in the block's, for now
            e.referenceCount = static_cast<std::uint32_t>(block.references.size() - first);
            entries_[entry] = e;
            values_[entry] = value;
            ++entry;
        }
    });

    // The blocks' references go into references_ one after another, in
    // block order, each block's entries shifted to its place. With more than
    // two cores the threads do it, each block copied to where the sizes
    // before it put it, and freed there; on two, one after another here is
    // faster (measured): the threads' copy then leaves the arrays the
    // ordering below reads in the other core's cache. Room is left either
    // way for the references of those the wanted refer to, collected next.
    std::vector<std::size_t> baseOf(blockCount + 1, references_.size());
    std::size_t pastedCount = 0;
    for (std::size_t b = 0; b < blockCount; ++b) {
        baseOf[b + 1] = baseOf[b] + blocks[b].references.size();
        pastedCount += blocks[b].pasted.size();
    }
    references_.reserve(baseOf[blockCount] + (baseOf[blockCount] - baseOf[0]) / 8);
    references_.resize(baseOf[blockCount]);
    auto placeBlock = [&](std::size_t b) {
        Block& block = blocks[b];
        const auto base = static_cast<std::uint32_t>(baseOf[b]);
        for (std::size_t entry = firstOf[b]; entry < firstOf[b + 1]; ++entry)
            entries_[entry].firstReference += base;
        std::copy(block.references.begin(), block.references.end(), references_.begin() + baseOf[b]);
        block.wanted = {};
        block.references = {};
    };
    // The few pasted names go into their map meanwhile, one thread's task.
    auto keepPasted = [&] {
        pasted_.reserve(pasted_.size() + pastedCount);
        for (Block& block : blocks)
            for (auto& [i, names] : block.pasted)
                pasted_.emplace(i, std::move(names));
    };
    if ((threads == 0 ? usableCores() : threads) > 2) {
        onThreads(blockCount + 1, threads, [&](std::size_t task) {
            if (task == 0)
                keepPasted();
            else
                placeBlock(task - 1);
        });
    } else {
        for (std::size_t b = 0; b < blockCount; ++b)
            placeBlock(b);
        keepPasted();
    }
    blocks = {};
    // The blocks were made on the threads and are freed here: their memory
    // stays with those threads' heaps, beside the values made next, unless
    // it is given back.
    ::malloc_trim(0);
    valueAlongReferences({order.get(), wantedCount}, firstOf[0], threads);
}

namespace {

// A few cycles' wait in a loop that waits for another thread, which it
// leaves the core's shared parts to.
inline void pauseAWhile()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void Definitions::valueAlongReferences(std::span<const std::uint32_t> order, std::size_t firstEntry,
                                       unsigned threads)
{
    // valueOf one after another visits the references depth first and
    // values each definition once all it refers to are done, but for those
    // still being valued at that moment: a cycle's way back, each a name
    // with no value yet. So the order is made first, as valueOf would visit,
    // without values (the order valuedInOrder gives), each definition's
    // place in it noted. A definition then needs done exactly those of its
    // references placed before it; those placed after it are the ones it was
    // reached from, and each of those needs it done, directly or along the
    // way it was reached, so none is done before it. Valued on threads in
    // that order, each once what it needs is done, each definition sees as
    // done exactly what valueOf would have finished before it, cycles
    // included: the result is valueOf's, valuedInOrder too, with any number
    // of threads.
    const std::size_t firstFinished = finished_.size();
    finished_.reserve(entries_.capacity());
    // Each definition's place is kept in its entry's others (0 until the
    // values are made), for those left to value: the entry is at hand here
    // and there, and no array of places is needed.
    auto place = [&](std::size_t i, Entry& e) {
        // A value made ahead needs nothing more; the rest wait their turn.
        if (e.precomputed) {
            state_[i] = State::done;
        } else {
            e.others = static_cast<std::uint32_t>(finished_.size());
            state_[i] = State::ordered;
        }
        finished_.push_back(static_cast<std::uint32_t>(i));
    };
    std::vector<std::pair<std::size_t, std::size_t>>& stack = stack_;
    // The wanted's entries and states were written on other cores: fetched
    // well ahead, as the order is.
    constexpr std::size_t nAhead = 24;
    for (std::size_t w = 0; w < order.size(); ++w) {
        if (w + nAhead < order.size()) {
            __builtin_prefetch(&entries_[firstEntry + w + nAhead]);
            __builtin_prefetch(&state_[order[w + nAhead]]);
        }
        const std::uint32_t i = order[w];
        if (state_[i] != State::collected)
            continue;
        // Most refer to nothing, or only to those placed already (those
        // defined before them): placed at once.
        Entry& first = entries_[firstEntry + w];
        if (first.settled) {
            place(i, first);
            continue;
        }
        const std::uint32_t* const refs = references_.data() + first.firstReference;
        std::uint32_t k = 0;
        while (k < first.referenceCount && state_[refs[k]] != State::unvisited && state_[refs[k]] != State::collected)
            ++k;
        if (k == first.referenceCount) {
            place(i, first);
            continue;
        }
        state_[i] = State::inProgress;
        stack.clear();
        stack.emplace_back(i, k);
        while (!stack.empty()) {
            auto& [current, next] = stack.back();
            // By position: collecting a reference's references grows the arrays.
            const Entry e = entries_[entryOf_[current]];
            if (next < e.referenceCount) {
                const std::size_t target = references_[e.firstReference + next++];
                if (state_[target] == State::unvisited || state_[target] == State::collected) {
                    if (state_[target] == State::unvisited)
                        collectReferences(target);
                    state_[target] = State::inProgress;
                    stack.emplace_back(target, 0);
                }
                continue;
            }
            place(current, entries_[entryOf_[current]]);
            stack.pop_back();
        }
    }

    // The order valued on threads, in parts taken in order. A definition
    // whose references placed before it are not all done yet waits till the
    // rest of its part is done, then for them: a part waits only on
    // those placed before it, so the first unfinished part never waits,
    // with any number of threads. The other values A/W names make go into
    // one shared array: each part keeps its own, put in place after, in
    // order.
    constexpr std::size_t nPart = 1024;
    const std::size_t placed = finished_.size() - firstFinished;
    const std::size_t partCount = (placed + nPart - 1) / nPart;
    auto isDone = [this](std::uint32_t r) {
        return std::atomic_ref<State>(state_[r]).load(std::memory_order_acquire) == State::done;
    };
    // A place read while the value is made may be 0 already: it is then
    // not one i was reached from (that waits for i), so before i.
    auto ready = [&](std::uint32_t i, std::uint32_t at) {
        for (const std::uint32_t r : references(i))
            if (!isDone(r) &&
                std::atomic_ref<std::uint32_t>(entries_[entryOf_[r]].others).load(std::memory_order_relaxed) < at)
                return false;
        return true;
    };
    // A part that fails (out of memory) would leave those waiting on it
    // waiting for ever: it tells them, and they stop, so onThreads can
    // report it.
    std::atomic<bool> failed{false};
    std::vector<std::vector<std::pair<std::uint32_t, std::vector<Value>>>> othersOf(partCount);
    onThreads(partCount, threads, [&](std::size_t p) {
        std::vector<Value> others;
        auto value = [&](std::uint32_t i) {
            const Value v = valueFrom(i, others);
            values_[entryOf_[i]] = kept(v);
            std::atomic_ref<std::uint32_t>(entries_[entryOf_[i]].others).store(0, std::memory_order_relaxed);
            if (!others.empty()) {
                othersOf[p].emplace_back(i, std::move(others));
                others.clear();
            }
            std::atomic_ref<State>(state_[i]).store(State::done, std::memory_order_release);
        };
        try {
            std::vector<std::uint32_t> later;  // places
            const auto begin = static_cast<std::uint32_t>(firstFinished + p * nPart);
            const auto end = static_cast<std::uint32_t>(std::min(finished_.size(), firstFinished + (p + 1) * nPart));
            for (std::uint32_t at = begin; at < end; ++at) {
                const std::uint32_t i = finished_[at];
                if (state_[i] != State::ordered)
                    continue;
                if (ready(i, at))
                    value(i);
                else
                    later.push_back(at);
            }
            for (const std::uint32_t at : later) {
                const std::uint32_t i = finished_[at];
                for (unsigned spins = 0; !ready(i, at); ++spins) {
                    if (failed.load(std::memory_order_relaxed))
                        return;
                    if (spins < 64)
                        pauseAWhile();
                    else
                        std::this_thread::yield();
                }
                value(i);
            }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            throw;
        }
    });
    for (auto& part : othersOf)
        for (auto& [i, values] : part) {
            otherValues_.push_back(std::move(values));
            entries_[entryOf_[i]].others = static_cast<std::uint32_t>(otherValues_.size());
        }
}

void Definitions::computeValue(std::size_t i)
{
    if (entries_[entryOf_[i]].precomputed) {
        state_[i] = State::done;
        finished_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    std::vector<Value> others;
    const Value value = valueFrom(i, others);
    keep(i, value, std::move(others));
    finished_.push_back(static_cast<std::uint32_t>(i));
}

Value Definitions::valueFrom(std::size_t i, std::vector<Value>& others) const
{
    const Definition& d = defs_[i];
    if (d.functionLike())
        return Value::notANumber(ValueProblem::functionLike);
    if (d.valueTooLong())
        return Value::notANumber(ValueProblem::tooLong);
    Lookup lookup(*this, i);
    if (const auto pasted = entries_[entryOf_[i]].pasted ? pasted_.find(i) : pasted_.end(); pasted != pasted_.end()) {
        for (std::size_t k = 1; k < pasted->second.size(); ++k)
            others.push_back(lookup.valueOf(pasted->second[k]));
        return lookup.valueOf(pasted->second.front());
    }
    return evaluateExpression(d.value(), lookup);
}

void Definitions::keep(std::size_t i, const Value& value, std::vector<Value> others)
{
    const std::uint32_t entry = entryOf_[i];
    if (!others.empty()) {
        otherValues_.push_back(std::move(others));
        entries_[entry].others = static_cast<std::uint32_t>(otherValues_.size());
    }
    values_[entry] = kept(value);
    state_[i] = State::done;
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
