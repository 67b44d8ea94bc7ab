// Every #define of a header tree, with values that follow names to their own
// definitions to any depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/directive_reader.h"
#include "index/expression.h"
#include "index/unwritten_allocator.h"

// A definition's name and value: views into text that the owner of the
// definitions keeps, held as pointers and sizes (24 bytes rather than 56: a
// header tree has a quarter of a million). The conditions around it are the
// tree's to keep beside it (HeaderTree::conditions): valuing never reads them.
// A constructor rather than an aggregate, so that a definition written with
// its first members only ({name, value, false, false}) needs no more.
class Definition {
public:
    // Longer values than this are not kept, as if valueTooLong: the reader
    // keeps no value longer than nMaxValue in any case.
    static constexpr std::size_t nMaxValueSize = 0xFFFF;

    Definition() = default;
    Definition(std::string_view name, std::string_view value, bool functionLike = false, bool valueTooLong = false,
               bool fallback = false)
        : name_(name.data()), value_(value.data()), nameSize_(static_cast<std::uint32_t>(name.size())),
          valueSize_(static_cast<std::uint16_t>(value.size())),
          flags_(static_cast<std::uint8_t>((functionLike ? fFunctionLike : 0) | (valueTooLong ? fValueTooLong : 0) |
                                           (fallback ? fFallback : 0)))
    {
        if (value.size() > nMaxValueSize) {
            value_ = nullptr;
            valueSize_ = 0;
            flags_ |= fValueTooLong;
        }
    }

    std::string_view name() const { return {name_, nameSize_}; }
    std::string_view value() const { return {value_, valueSize_}; }
    bool functionLike() const { return (flags_ & fFunctionLike) != 0; }
    bool valueTooLong() const { return (flags_ & fValueTooLong) != 0; }
    bool fallback() const { return (flags_ & fFallback) != 0; }  // see Directive

private:
    enum : std::uint8_t { fFunctionLike = 1, fValueTooLong = 2, fFallback = 4 };
    const char* name_ = nullptr;
    const char* value_ = nullptr;
    std::uint32_t nameSize_ = 0;
    std::uint16_t valueSize_ = 0;
    std::uint8_t flags_ = 0;
};
static_assert(sizeof(Definition) == 24);

// The definition a #define directive makes.
inline Definition definitionOf(const Directive& d)
{
    return {d.name, d.value, d.functionLike, d.valueTooLong, d.fallback};
}

class Definitions {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // defs in the order a preprocessor meets them. The name table is made
    // on up to threads threads (0: by the cores), the same for any number.
    explicit Definitions(std::vector<Definition> defs, unsigned threads = 0);

    std::size_t size() const { return defs_.size(); }
    const Definition& operator[](std::size_t i) const { return defs_[i]; }

    // Every definition of name, in order.
    std::vector<std::size_t> definitionsOf(std::string_view name) const;

    // Every definition of the name definition i defines, i among them, in
    // order. Found by the name (a look into the name table): a caller that
    // asks it of many can skip those alone of their name first.
    std::span<const std::uint32_t> sameName(std::size_t i) const;
    // Whether i is the only definition of its name, as most are.
    bool aloneOfItsName(std::size_t i) const { return (alone_[i / 64] >> (i % 64) & 1) != 0; }
    // The names, each once, numbered below nameCount(): every definition of
    // name k, in order; none for a number that names no name (the table is
    // filled in parts, each numbering its names from its own first place).
    // For a caller that asks sameName of many, one pass along the numbers
    // instead of a look into the name table for each.
    std::size_t nameCount() const { return stretches_.size(); }
    std::span<const std::uint32_t> definitionsOfName(std::size_t k) const { return definitionsIn(stretches_[k]); }

    // The definition that name means when definition at uses it: with every
    // #if branch read, that is the last one before at, as the branch at is in
    // would have left it; when there is none before, the first after, since a
    // macro takes its value where it is used, not where it is defined.
    std::size_t resolve(std::string_view name, std::size_t at) const;

    // The value of definition i. A chain of any length is followed without
    // recursion: definitions still to be valued wait on an explicit stack, so
    // 10,000 aliases deep costs 10,000 steps and no call depth. A name that
    // leads back to a definition still being valued is a cycle.
    //
    // One use of a macro with parameters is understood, the headers' way of
    // naming the ANSI or the wide form of a message: NAME(ARG), where NAME's
    // body pastes its one parameter to a fixed part (#define NAME_AW(f) f##A),
    // stands for the name ARG##A. With every #if branch read, the branch in
    // effect is the one resolve() picks, the ANSI one in MinGW-w64's and
    // Wine's headers.
    Value valueOf(std::size_t i);

    // valueOf(i) for every i that wanted(defs[i]) says, in order, with the
    // same results and valuedInOrder: what needs no other value (which are
    // wanted, what each refers to, the values of texts that refer to none)
    // is done first on up to threads threads (0: by the cores); then the
    // order valueOf would value them in is found on this one, and they are
    // valued on the threads in that order, each once those of its
    // references that come before it are done. wanted is called from those
    // threads.
    void valueEach(const std::function<bool(const Definition&)>& wanted, unsigned threads = 0);

    // For NAME(ARG), the values it has under the macro's other definitions,
    // each pasting a different name: the UNICODE build's number of a generic
    // name whose valueOf is the ANSI one. Empty for any other definition;
    // known once valueOf(i) has been asked.
    const std::vector<Value>& otherValuesOf(std::size_t i) const;

    // Whether valueOf(i) has been asked (and i's value made).
    bool isValued(std::size_t i) const { return state_[i] == State::done; }

    // The definitions that i's text refers to (none for an undefined name);
    // known once valueOf(i) has been asked.
    std::span<const std::uint32_t> references(std::size_t i) const
    {
        if (entryOf_[i] == noEntry)
            return {};
        const Entry& e = entries_[entryOf_[i]];
        return {references_.data() + e.firstReference, e.referenceCount};
    }
    // The same as a vector of its own.
    std::vector<std::size_t> referencesOf(std::size_t i) const
    {
        const std::span<const std::uint32_t> refs = references(i);
        return {refs.begin(), refs.end()};
    }

    // Every definition valued so far, each after those it refers to (cycles
    // apart): the order in which facts derived from references can be built.
    const std::vector<std::uint32_t>& valuedInOrder() const { return finished_; }

    // The definitions given to the constructor, for a caller done with the
    // values: the rest goes with this object.
    std::vector<Definition> release() && { return std::move(defs_); }

    // What is made of many small allocations (the names NAME(ARG) pastes,
    // the other values of generic names: a millisecond and more to free),
    // for a caller done with the values to free where no one waits for it.
    // The rest goes with this object.
    using PastedNames = std::unordered_map<std::size_t, std::vector<std::string>>;
    struct ManySmall {
        PastedNames pasted;
        std::vector<std::vector<Value>> otherValues;
    };
    ManySmall releaseManySmall() && { return {std::move(pasted_), std::move(otherValues_)}; }

private:
    // collected: references found, by valueEach, and not yet valued;
    // ordered: given its place in valuedInOrder by valueEach, not yet valued.
    enum class State : std::uint8_t { unvisited, collected, inProgress, ordered, done };
    class Lookup;

    // Finds the definitions i's text refers to, and for NAME(ARG) the names
    // the macro pastes, so that they are valued before i.
    void collectReferences(std::size_t i);
    // The definitions i's text refers to, added to found; true for NAME(ARG),
    // with the names pasted.
    bool findReferences(std::size_t i, std::vector<std::uint32_t>& found, std::vector<std::string>& pasted) const;
    // valueOf(i) for each of order (all collected, their entries in order
    // from firstEntry), with the same results and valuedInOrder: see
    // valueEach.
    void valueAlongReferences(std::span<const std::uint32_t> order, std::size_t firstEntry, unsigned threads);
    // i's value from those of its references, all valued by now.
    void computeValue(std::size_t i);
    // The same without keeping it: the value, and its other values in others.
    // Reads only i's references' values: safe on threads for definitions
    // whose references are all done.
    Value valueFrom(std::size_t i, std::vector<Value>& others) const;
    // i's value and other values kept, and i done.
    void keep(std::size_t i, const Value& value, std::vector<Value> others);
    // i's entry, made when it is first visited.
    std::uint32_t enter(std::size_t i);

    // The definitions of one name, as a stretch of byName_; for a name
    // defined once, first is that definition (and byName_ has no place
    // for it). Trivially copyable: stretches_ is made without writing it.
    struct Stretch {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    const Stretch* stretchOf(std::string_view name) const;
    std::span<const std::uint32_t> definitionsIn(const Stretch& s) const;
    std::size_t slotFor(std::uint64_t hash) const;
    class TableFill;  // the constructor's, filling the table in parts on threads
    // Whether findReferences(i) may take i's text as NAME(ARG): the few
    // valueEach leaves to it rather than looking up their names in a batch.
    bool mayPaste(std::size_t i) const;
    // resolve(name, at) for many names at once, each into its target (none
    // as notFound): the table's steps taken for all before the next, so
    // that their cache misses overlap rather than follow one another.
    struct NameLookup {
        std::string_view name;
        std::uint32_t at;
        std::uint32_t target;
        std::uint64_t hash;
        std::size_t slot;
        std::uint32_t stretch;
        std::uint8_t step;  // how far it has come: see resolveAll
    };
    static constexpr std::uint32_t notFound = static_cast<std::uint32_t>(-1);
    void resolveAll(std::span<NameLookup> lookups) const;
    // Of the definitions of s, the one in effect at at: see resolve.
    std::size_t inEffect(const Stretch& s, std::size_t at) const;

    // A value as kept: 24 bytes rather than a Value's 40.
    // Trivial (no member initializers), so that an array of them is made
    // without writing it: each is written whole (KeptValue{}) before use.
    struct KeptValue {
        std::int64_t number;
        const char* name;
        std::uint32_t nameSize;
        ValueProblem problem;
        bool hasNumber;
    };
    static KeptValue kept(const Value& v);
    static Value unkept(const KeptValue& v);

    // What is known of a definition once it is visited (its references
    // collected): most of a tree's definitions never are, so these are kept
    // for the visited ones alone, an entry each.
    static constexpr std::uint32_t noEntry = static_cast<std::uint32_t>(-1);
    struct Entry {  // trivial, as KeptValue
        std::uint32_t firstReference;
        std::uint32_t referenceCount;
        std::uint32_t others;  // 1 + the place of its other values in otherValues_, or 0; see valueAlongReferences
        bool precomputed;      // valued by valueEach's threads
        bool pasted;           // NAME(ARG), its names in pasted_: the few, told without a look there
        bool settled;          // wanted, and all it refers to placed before its turn (valueEach)
    };

    std::vector<Definition> defs_;
    // An open-addressed table of names: each slot holds part of the name's
    // hash and 1 + the index of its stretch, or 0. One array each instead of
    // a node and a vector per name: a header tree has tens of thousands.
    std::vector<std::uint64_t, UnwrittenAllocator<std::uint64_t>> slots_;  // zeroed on the hashing threads
    // Each part of the table keeps its stretches, and its names' places in
    // byName_, in a room of its own, as large as the part's definitions. The
    // ends of byName_'s rooms are never touched and cost no memory; those of
    // the stretches' are written empty, as numbers that name no name.
    std::vector<Stretch, UnwrittenAllocator<Stretch>> stretches_;
    // definition indices of names defined more than once, by name, in order
    std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> byName_;
    std::vector<std::uint64_t> alone_;  // a bit for each definition: aloneOfItsName
    // Both set on the threads that hash the names. entryOf_: beside defs_,
    // an index into entries_, or noEntry.
    std::vector<State, UnwrittenAllocator<State>> state_;
    std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> entryOf_;
    std::vector<Entry, UnwrittenAllocator<Entry>> entries_;
    std::vector<KeptValue, UnwrittenAllocator<KeptValue>> values_;  // beside entries_, each once its definition is done
    // The references of every definition visited, each definition's
    // together in the order found: one array, not a vector per definition.
    std::vector<std::uint32_t> references_;
    std::vector<std::uint32_t> finished_;
    // The pasted names that NAME(ARG) definitions stand for, by definition:
    // the one in effect first.
    PastedNames pasted_;
    std::vector<std::vector<Value>> otherValues_;
    std::vector<std::pair<std::size_t, std::size_t>> stack_;  // valueOf's, reused
};
