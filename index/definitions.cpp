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

// The table is made in parts, each a range of slots and a task of its own:
// about a block of definitions each, and no more parts than eight threads
// share out evenly. The same for any number of threads.
constexpr std::size_t nTableBlock = 8192;  // a whole number of alone_'s words, told in 16 bits
constexpr std::size_t nMaxTableParts = 16;
std::size_t tablePartsFor(std::size_t definitions)
{
    return std::clamp<std::size_t>(definitions / nTableBlock, 1, nMaxTableParts);
}

// The part whose slots a hash's slot falls in: the slots being a whole
// number of parts, the two agree (the part is the slot's share scaled down).
std::size_t partOf(std::uint64_t hash, std::size_t parts)
{
    return static_cast<std::size_t>(((hash & 0xFFFFFFFFull) * parts) >> 32);
}

constexpr std::uint32_t noStretch = static_cast<std::uint32_t>(-1);

}  // namespace

// The name table filled in parts, a part a task, so that the fill goes on
// threads and each part's slots and stretches stay in a core's cache:
//  1. the hashes, a block of definitions a task, each block's put in order
//     of their parts (a counting sort: block by block, every part then reads
//     its names in order of definition);
//  2. each part's names put in its slots, probes going no further than its
//     last; its stretches numbered from its first definition's place in the
//     order of parts, and its names defined more than once put in byName_
//     from the same place;
//  3. on this thread, the few names whose probe ran past their part's last
//     slot, in order of definition, probing on as any lookup does;
//  4. which definitions are alone of their name, a block a task.
// A probe from a name's first slot to where it is put passes only filled
// slots, in any order of filling: lookups find every name as if it had been
// put in one after another. The slots and stretches' numbers differ from
// such a fill's; the answers do not.
class Definitions::TableFill {
public:
    TableFill(Definitions& table, unsigned threads)
        : t_(table), n_(table.defs_.size()), nParts_(tablePartsFor(n_)),
          blocks_(std::max<std::size_t>(1, (n_ + nTableBlock - 1) / nTableBlock)), hashes_(new std::uint64_t[n_]),
          order_(new std::uint16_t[n_]), again_(new Again[n_]), starts_(blocks_ * (nParts_ + 1)),
          firstOfPart_(nParts_ + 1), parts_(nParts_)
    {
        // Half as many slots again as definitions, not the next power of two:
        // a tree's quarter of a million names would leave half a million
        // slots, 4 MB, mostly empty (a slot is found by multiplying, not
        // masking); rounded up to a whole number of parts.
        const std::size_t wanted = std::max<std::size_t>(16, n_ + n_ / 2);
        partSlots_ = (wanted + nParts_ - 1) / nParts_;
        t_.slots_.resize(partSlots_ * nParts_);
        // Made without writing them: only what is filled is ever touched.
        t_.stretches_.resize(n_);
        t_.byName_.resize(n_);
        onThreads(blocks_, threads, [this](std::size_t b) { hashBlock(b); });
        for (std::size_t p = 0; p < nParts_; ++p) {
            std::size_t count = 0;
            for (std::size_t b = 0; b < blocks_; ++b)
                count += start(b, p + 1) - start(b, p);
            firstOfPart_[p + 1] = firstOfPart_[p] + static_cast<std::uint32_t>(count);
        }
        onThreads(nParts_, threads, [this](std::size_t p) { fillPart(p); });
        placeOverflow();
        t_.alone_.resize((n_ + 63) / 64);
        onThreads(blocks_, threads, [this](std::size_t b) { markAlone(b); });
        for (const Overflow& o : late_)
            if (t_.stretches_[o.stretch].count == 1)
                t_.alone_[o.definition / 64] |= std::uint64_t{1} << (o.definition % 64);
    }

private:
    // A definition whose probe ran past its part's last slot.
    struct Overflow {
        std::uint64_t hash;
        std::uint32_t definition;
        std::uint32_t stretch;
    };
    // A definition of a name defined before it.
    struct Again {
        std::uint32_t stretch;
        std::uint32_t definition;
    };
    struct Part {
        std::uint32_t stretches = 0;  // made by its task, from firstOfPart_
        std::uint32_t late = 0;       // made after, for the names that ran past it
        std::uint32_t byName = 0;     // places taken in byName_ by its task, from firstOfPart_
        std::vector<Overflow> overflow;
        std::uint32_t again = 0;  // its definitions of names defined before, in again_
    };

    // The definition at a place in hashes_ and order_: a block's places are
    // those of its definitions.
    std::uint32_t definitionAt(std::size_t at) const
    {
        return static_cast<std::uint32_t>(at / nTableBlock * nTableBlock + order_[at]);
    }

    // Where block b's definitions of part p begin in hashes_ and order_.
    std::size_t start(std::size_t b, std::size_t p) const { return starts_[b * (nParts_ + 1) + p]; }

    // f(at) for each of part p's places in hashes_ and order_, in order.
    template <typename F>
    void eachOfPart(std::size_t p, F f) const
    {
        for (std::size_t b = 0; b < blocks_; ++b)
            for (std::size_t at = start(b, p), end = start(b, p + 1); at < end; ++at)
                f(at);
    }

    void hashBlock(std::size_t b)
    {
        const std::size_t begin = b * nTableBlock;
        const std::size_t end = std::min(n_, begin + nTableBlock);
        const Definition* const defs = t_.defs_.data();
        std::uint32_t* const starts = &starts_[b * (nParts_ + 1)];
        // The block's share of the slots, cleared below, holds its hashes
        // while they are sorted (fresh memory on the threads stays with
        // their heaps); a small table's may be too small.
        const std::size_t slotsPerBlock = (t_.slots_.size() + blocks_ - 1) / blocks_;
        const std::size_t first = std::min(t_.slots_.size(), b * slotsPerBlock);
        const std::size_t share = std::min(t_.slots_.size(), first + slotsPerBlock) - first;
        std::unique_ptr<std::uint64_t[]> room;
        if (share < end - begin)
            room.reset(new std::uint64_t[end - begin]);
        std::uint64_t* const own = room ? room.get() : t_.slots_.data() + first;
        std::uint32_t next[nMaxTableParts + 1] = {};
        for (std::size_t i = begin; i < end; ++i) {
            own[i - begin] = hashOf(defs[i].name());
            ++next[partOf(own[i - begin], nParts_) + 1];
        }
        next[0] = static_cast<std::uint32_t>(begin);
        for (std::size_t p = 0; p < nParts_; ++p)
            next[p + 1] += next[p];
        std::copy(next, next + nParts_ + 1, starts);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t at = next[partOf(own[i - begin], nParts_)]++;
            hashes_[at] = own[i - begin];
            order_[at] = static_cast<std::uint16_t>(i - begin);
        }
        // The slots zeroed here too, a share a block, and the valuing's arrays
        // beside the definitions set: fresh memory is slow to come by, a page
        // at a time, and is then first touched side by side on the threads.
        std::fill(t_.state_.begin() + static_cast<std::ptrdiff_t>(begin),
                  t_.state_.begin() + static_cast<std::ptrdiff_t>(end), State::unvisited);
        std::fill(t_.entryOf_.begin() + static_cast<std::ptrdiff_t>(begin),
                  t_.entryOf_.begin() + static_cast<std::ptrdiff_t>(end), noEntry);
        std::fill(t_.slots_.begin() + static_cast<std::ptrdiff_t>(first),
                  t_.slots_.begin() + static_cast<std::ptrdiff_t>(first + share), 0);
    }

    // Part p's names put in its slots, in order of definition, their
    // stretches made and counted, and the definitions after the first of
    // each name listed in order. With exact, a probe compares the names of
    // equal hashes; without, only the whole hashes (while the part is
    // filled, a stretch's count holds the half of its hash the slot lacks),
    // the names compared after, out of the probes' way, each definition's
    // to its stretch's first: false if two differ.
    bool putNames(std::size_t p, bool exact)
    {
        Part& part = parts_[p];
        const std::size_t last = (p + 1) * partSlots_;
        const std::uint32_t firstStretch = firstOfPart_[p];
        Again* const again = &again_[firstStretch];
        part.again = 0;
        std::uint32_t made = firstStretch;
        std::uint64_t* const slots = t_.slots_.data();
        Stretch* const stretches = t_.stretches_.data();
        const Definition* const defs = t_.defs_.data();
        constexpr std::size_t nAhead = 16;
        // A stretch's first holds its first definition; once the hash is
        // done with, its place holds the definition's stretch.
        for (std::size_t b = 0; b < blocks_; ++b) {
            const std::size_t end = start(b, p + 1);
            for (std::size_t at = start(b, p); at < end; ++at) {
                // The slot a name will probe fetched well before the probe.
                if (at + nAhead < end)
                    __builtin_prefetch(&slots[t_.slotFor(hashes_[at + nAhead])]);
                const std::uint64_t hash = hashes_[at];
                const std::uint32_t i = definitionAt(at);
                const auto lowHalf = static_cast<std::uint32_t>(hash);
                std::uint32_t stretch = noStretch;
                for (std::size_t slot = t_.slotFor(hash); slot < last; ++slot) {
                    const std::uint64_t entry = slots[slot];
                    if (entry == 0) {
                        stretch = made++;
                        stretches[stretch] = {i, lowHalf};
                        slots[slot] = slotOf(hash, stretch);
                        break;
                    }
                    const std::uint32_t k = stretchInSlot(entry);
                    if (sameHash(entry, hash) && stretches[k].count == lowHalf &&
                        (!exact || defs[stretches[k].first].name() == defs[i].name())) {
                        stretch = k;
                        again[part.again++] = {k, i};
                        break;
                    }
                }
                if (stretch == noStretch)
                    part.overflow.push_back({hash, i, noStretch});
                hashes_[at] = stretch;
            }
        }
        part.stretches = made - firstStretch;
        for (std::uint32_t k = firstStretch; k < made; ++k)
            stretches[k].count = 1;
        for (std::uint32_t r = 0; r < part.again; ++r)
            ++stretches[again[r].stretch].count;
        if (exact)
            return true;
        // Each comparison's definitions and then their names fetched from
        // memory ahead of it: they are anywhere in the tree's.
        constexpr std::size_t nNamesAhead = 8;
        for (std::size_t r = 0; r < part.again; ++r) {
            if (r + nAhead < part.again) {
                __builtin_prefetch(&defs[stretches[again[r + nAhead].stretch].first]);
                __builtin_prefetch(&defs[again[r + nAhead].definition]);
            }
            if (r + nNamesAhead < part.again) {
                __builtin_prefetch(defs[stretches[again[r + nNamesAhead].stretch].first].name().data());
                __builtin_prefetch(defs[again[r + nNamesAhead].definition].name().data());
            }
            if (defs[stretches[again[r].stretch].first].name() != defs[again[r].definition].name())
                return false;
        }
        return true;
    }

    void fillPart(std::size_t p)
    {
        Part& part = parts_[p];
        if (!putNames(p, false)) {
            // Two names of one hash (a 1 in 2^64 chance for any two): the
            // part filled again from the start, its names compared.
            std::fill(t_.slots_.begin() + static_cast<std::ptrdiff_t>(p * partSlots_),
                      t_.slots_.begin() + static_cast<std::ptrdiff_t>((p + 1) * partSlots_), 0);
            part.overflow.clear();
            eachOfPart(p, [&](std::size_t at) { hashes_[at] = hashOf(t_.defs_[definitionAt(at)].name()); });
            putNames(p, true);
        }
        // A name defined once, as most are, keeps its definition in its
        // stretch, not in byName_: its lookups then go one step less far.
        // The others' first definitions are put at their places in byName_,
        // the rest after, in order.
        const std::uint32_t firstStretch = firstOfPart_[p];
        std::uint32_t taken = firstStretch;
        for (std::uint32_t k = firstStretch; k < firstStretch + part.stretches; ++k) {
            Stretch& s = t_.stretches_[k];
            if (s.count > 1) {
                t_.byName_[taken] = s.first;
                s.first = taken + 1;
                taken += s.count;
            }
        }
        part.byName = taken - firstStretch;
        for (std::uint32_t r = 0; r < part.again; ++r)
            t_.byName_[t_.stretches_[again_[firstStretch + r].stretch].first++] = again_[firstStretch + r].definition;
        for (std::uint32_t k = firstStretch; k < firstStretch + part.stretches; ++k) {
            Stretch& s = t_.stretches_[k];
            if (s.count > 1)
                s.first -= s.count;
        }
        // The numbers between this part's stretches and the next part's
        // name no name: written empty, so that a pass along every number
        // (definitionsOfName) meets none there. The names that ran past
        // their part take the first of them after.
        std::fill(t_.stretches_.begin() + firstStretch + part.stretches,
                  t_.stretches_.begin() + firstOfPart_[p + 1], Stretch{});
    }

    // The names whose probes ran past their part, in order of definition,
    // each probing on from its first slot, round the table's end too: a
    // stretch of their own after their part's, and places in byName_ after
    // its own. Only another of these can be their name: any other name of
    // their part would have been found before its last slot.
    void placeOverflow()
    {
        for (Part& part : parts_)
            late_.insert(late_.end(), part.overflow.begin(), part.overflow.end());
        std::sort(late_.begin(), late_.end(),
                  [](const Overflow& a, const Overflow& b) { return a.definition < b.definition; });
        for (Overflow& o : late_) {
            const std::size_t p = partOf(o.hash, nParts_);
            Part& part = parts_[p];
            const std::uint32_t firstLate = firstOfPart_[p] + part.stretches;
            std::size_t slot = t_.slotFor(o.hash);
            for (;;) {
                const std::uint64_t entry = t_.slots_[slot];
                if (entry == 0) {
                    o.stretch = firstLate + part.late++;
                    t_.stretches_[o.stretch] = {o.definition, 0};
                    t_.slots_[slot] = slotOf(o.hash, o.stretch);
                    break;
                }
                const std::uint32_t k = stretchInSlot(entry);
                if (sameHash(entry, o.hash) && k >= firstLate && k < firstLate + part.late &&
                    t_.defs_[t_.stretches_[k].first].name() == t_.defs_[o.definition].name()) {
                    o.stretch = k;
                    break;
                }
                if (++slot == t_.slots_.size())
                    slot = 0;
            }
            ++t_.stretches_[o.stretch].count;
        }
        for (std::size_t p = 0; p < nParts_; ++p) {
            const Part& part = parts_[p];
            std::uint32_t taken = firstOfPart_[p] + part.byName;
            const std::uint32_t firstLate = firstOfPart_[p] + part.stretches;
            for (std::uint32_t k = firstLate; k < firstLate + part.late; ++k) {
                Stretch& s = t_.stretches_[k];
                if (s.count > 1) {
                    taken += s.count;
                    s.first = taken;
                }
            }
        }
        for (std::size_t o = late_.size(); o-- > 0;) {
            Stretch& s = t_.stretches_[late_[o].stretch];
            if (s.count > 1)
                t_.byName_[--s.first] = late_[o].definition;
        }
    }

    // Block b's words of alone_: its definitions whose stretch counts one.
    void markAlone(std::size_t b)
    {
        const std::size_t begin = b * nTableBlock;
        const std::size_t end = std::min(n_, begin + nTableBlock);
        std::uint64_t words[nTableBlock / 64] = {};
        for (std::size_t at = begin; at < end; ++at) {
            const auto stretch = static_cast<std::uint32_t>(hashes_[at]);
            if (stretch != noStretch && t_.stretches_[stretch].count == 1)
                words[order_[at] / 64] |= std::uint64_t{1} << (order_[at] % 64);
        }
        std::copy(words, words + (end - begin + 63) / 64, t_.alone_.begin() + static_cast<std::ptrdiff_t>(begin / 64));
    }

    Definitions& t_;
    const std::size_t n_;
    const std::size_t nParts_;
    const std::size_t blocks_;
    std::size_t partSlots_ = 0;
    // In order of parts within each block: each name's hash, then its
    // stretch.
    const std::unique_ptr<std::uint64_t[]> hashes_;
    // Beside hashes_: the definition, from the first of its block.
    const std::unique_ptr<std::uint16_t[]> order_;
    // Each part's, from the place of its first: room for all its definitions.
    const std::unique_ptr<Again[]> again_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> firstOfPart_;  // the place of each part's first in the order of parts
    std::vector<Part> parts_;
    std::vector<Overflow> late_;
};

Definitions::Definitions(std::vector<Definition> defs, unsigned threads)
    : defs_(std::move(defs)), state_(defs_.size()), entryOf_(defs_.size())
{
    const TableFill fill(*this, threads);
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
    return inEffect(*s, at);
}

std::size_t Definitions::inEffect(const Stretch& s, std::size_t at) const
{
    if (s.count == 1)
        return s.first;
    const auto begin = byName_.begin() + s.first;
    const auto end = begin + s.count;
    const auto after = std::lower_bound(begin, end, at);
    return after == begin ? *begin : *(after - 1);
}

void Definitions::resolveAll(std::span<NameLookup> lookups) const
{
    // The steps of stretchOf, each for every name before the next: the
    // slot, the stretch, the definition (through byName_ for a name defined
    // more than once), its name's bytes, each asked ahead of its use. A name
    // whose hash is found with another's name is left to resolve: rare.
    enum : std::uint8_t { going, many, done };
    for (NameLookup& l : lookups) {
        l.hash = hashOf(l.name);
        l.slot = slotFor(l.hash);
        l.step = going;
        __builtin_prefetch(&slots_[l.slot]);
    }
    for (NameLookup& l : lookups) {
        // Past the slots of other hashes, mostly in the same line.
        std::uint64_t entry = slots_[l.slot];
        while (entry != 0 && !sameHash(entry, l.hash)) {
            if (++l.slot == slots_.size())
                l.slot = 0;
            entry = slots_[l.slot];
        }
        if (entry == 0) {
            l.target = notFound;
            l.step = done;
        } else {
            l.stretch = stretchInSlot(entry);
            __builtin_prefetch(&stretches_[l.stretch]);
        }
    }
    for (NameLookup& l : lookups) {
        if (l.step != going)
            continue;
        const Stretch& s = stretches_[l.stretch];
        if (s.count == 1) {
            l.target = s.first;
            __builtin_prefetch(&defs_[s.first]);
        } else {
            l.step = many;
            __builtin_prefetch(&byName_[s.first]);
        }
    }
    for (NameLookup& l : lookups) {
        if (l.step == many) {
            l.target = byName_[stretches_[l.stretch].first];
            __builtin_prefetch(&defs_[l.target]);
        }
    }
    for (NameLookup& l : lookups)
        if (l.step == going || l.step == many)
            __builtin_prefetch(defs_[l.target].name().data());
    for (NameLookup& l : lookups) {
        if (l.step == going || l.step == many) {
            if (defs_[l.target].name() == l.name) {
                if (l.step == many)
                    l.target = static_cast<std::uint32_t>(inEffect(stretches_[l.stretch], l.at));
                __builtin_prefetch(&state_[l.target]);  // what valueEach reads of it next
                continue;
            }
        } else if (l.step == done) {
            continue;
        }
        const std::size_t target = resolve(l.name, l.at);
        l.target = target == none ? notFound : static_cast<std::uint32_t>(target);
    }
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

bool Definitions::mayPaste(std::size_t i) const
{
    std::string_view macro;
    std::string_view argument;
    return splitUse(defs_[i].value(), macro, argument);
}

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
// undefined, as Lookup would say. The evaluator asks only the names namesIn
// finds, and none of those resolved: none is looked up again.
class NoNames : public NameValues {
public:
    Value valueOf(std::string_view name) override { return Value::notANumber(ValueProblem::undefinedName, name); }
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
        // The wanted a group at a time: the names of a group's texts looked
        // up together (see resolveAll), the definitions of the group after
        // next and the texts of the next fetched meanwhile. Those whose text
        // may be NAME(ARG) are left to findReferences.
        constexpr std::size_t nGroup = 16;
        thread_local std::vector<std::string_view> names;  // reused by the whole block
        thread_local std::vector<NameLookup> lookups;
        std::uint32_t namesEnd[nGroup];
        bool byText[nGroup];
        const std::vector<std::uint32_t>& wantedHere = block.wanted;
        auto fetchDefinitions = [&](std::size_t from) {
            for (std::size_t w = from; w < std::min(wantedHere.size(), from + nGroup); ++w)
                __builtin_prefetch(&defs_[wantedHere[w]]);
        };
        auto fetchTexts = [&](std::size_t from) {
            for (std::size_t w = from; w < std::min(wantedHere.size(), from + nGroup); ++w)
                __builtin_prefetch(defs_[wantedHere[w]].value().data());
        };
        fetchDefinitions(0);
        fetchDefinitions(nGroup);
        fetchTexts(0);
        std::size_t entry = firstOf[b];
        for (std::size_t g = 0; g < wantedHere.size(); g += nGroup) {
            const std::size_t groupEnd = std::min(wantedHere.size(), g + nGroup);
            fetchDefinitions(g + 2 * nGroup);
            fetchTexts(g + nGroup);
            lookups.clear();
            for (std::size_t w = g; w < groupEnd; ++w) {
                const std::uint32_t i = wantedHere[w];
                const Definition& d = defs_[i];
                byText[w - g] = !d.functionLike() && !d.valueTooLong() && !mayPaste(i);
                if (byText[w - g]) {
                    names.clear();
                    namesIn(d.value(), names);
                    for (const std::string_view n : names)
                        lookups.push_back(NameLookup{n, i, notFound, 0, 0, 0, 0});
                }
                namesEnd[w - g] = static_cast<std::uint32_t>(lookups.size());
            }
            resolveAll(lookups);
            for (std::size_t w = g; w < groupEnd; ++w) {
                const std::uint32_t i = wantedHere[w];
                order[entry - firstOf[0]] = i;
                entryOf_[i] = static_cast<std::uint32_t>(entry);
                Entry e{};
                KeptValue value{};
                const std::size_t first = block.references.size();
                bool pastes = false;
                if (byText[w - g]) {
                    for (std::size_t n = w == g ? 0 : namesEnd[w - g - 1]; n < namesEnd[w - g]; ++n)
                        if (lookups[n].target != notFound)
                            block.references.push_back(lookups[n].target);
                } else {
                    pastes = findReferences(i, block.references, pasted);
                }
                if (pastes) {
                    block.pasted.emplace_back(i, std::move(pasted));
                    pasted.clear();
                    e.pasted = true;
                } else if (block.references.size() == first && !defs_[i].functionLike() && !defs_[i].valueTooLong()) {
                    NoNames noNames;
                    value = kept(evaluateExpression(defs_[i].value(), noNames));
                    e.precomputed = true;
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
