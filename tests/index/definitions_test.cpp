#include "index/definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "index/byte_hash.h"

namespace {

// Definitions over texts kept alive by the test.
class Defs {
public:
    Defs(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        std::vector<Definition> defs;
        for (const auto& [name, value] : pairs)
            defs.push_back({name, value, false, false});
        defs_ = std::make_unique<Definitions>(std::move(defs));
    }
    explicit Defs(std::vector<Definition> defs) : defs_(std::make_unique<Definitions>(std::move(defs))) {}

    Value value(std::size_t i) { return defs_->valueOf(i); }
    Definitions& operator*() { return *defs_; }

private:
    std::unique_ptr<Definitions> defs_;
};

TEST(Definitions, AliasesAreFollowed)
{
    Defs defs{{"WM_USER", "0x0400"},
              {"WM_KEYFIRST", "0x0100"},
              {"WM_KEYDOWN", "WM_KEYFIRST"},
              {"WM_X", "(WM_USER+1)"},
              {"WM_Y", "(WM_X + WM_KEYDOWN)"}};
    EXPECT_EQ(defs.value(2).number, 0x100);
    EXPECT_EQ(defs.value(3).number, 0x401);
    EXPECT_EQ(defs.value(4).number, 0x501);
    EXPECT_EQ((*defs).referencesOf(4), (std::vector<std::size_t>{3, 2}));
}

TEST(Definitions, ANameIsTheDefinitionInEffectWhereItIsUsed)
{
    // Both #if branches are read: a use takes the last definition before it,
    // else the first after it.
    Defs defs{{"B", "0x10"}, {"A", "B"}, {"B", "0x20"}, {"C", "B"}, {"D", "E"}, {"E", "7"}};
    EXPECT_EQ(defs.value(1).number, 0x10);
    EXPECT_EQ(defs.value(3).number, 0x20);
    EXPECT_EQ(defs.value(4).number, 7);
    EXPECT_EQ((*defs).definitionsOf("B"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ((*defs).resolve("B", 0), 0u);  // its own name: a first definition is itself
    EXPECT_EQ((*defs).resolve("NOSUCH", 1), Definitions::none);
}

TEST(Definitions, CyclesAndUndefinedNamesAreNotNumbers)
{
    Defs defs{{"SELF", "SELF"},        {"A", "B + 1"}, {"B", "C"}, {"C", "A"},
              {"USES_CYCLE", "A + 0"}, {"UNDEF", "NOSUCH"}, {"OK", "1"}};
    EXPECT_EQ(defs.value(0).problem, ValueProblem::cycle);
    EXPECT_EQ(defs.value(1).problem, ValueProblem::cycle);
    EXPECT_EQ(defs.value(2).problem, ValueProblem::cycle);
    EXPECT_EQ(defs.value(3).problem, ValueProblem::cycle);
    EXPECT_EQ(defs.value(4).problem, ValueProblem::cycle);
    EXPECT_EQ(defs.value(5).problem, ValueProblem::undefinedName);
    EXPECT_EQ(defs.value(6).number, 1);
}

TEST(Definitions, AnIntegerTypeWordIsATypeEvenWhereAHeaderDefinesIt)
{
    // The headers name DWORD32 and its kind by typedef, and a cast reads the
    // word as the type wherever it stands: a #define of one does not make
    // the bare word a number, and a cast through it still casts.
    Defs defs{{"DWORD32", "0x7FFF"}, {"C", "DWORD32"}, {"D", "((DWORD32)0x1FFFFFFFF)"}};
    EXPECT_EQ(defs.value(0).number, 0x7FFF);
    EXPECT_EQ(defs.value(1).problem, ValueProblem::syntax);
    EXPECT_EQ(defs.value(2).number, 0xFFFFFFFF);
    EXPECT_TRUE(isIntegerTypeWord("DWORD32"));
    EXPECT_FALSE(isIntegerTypeWord("LPVOID"));
}

TEST(Definitions, MacrosWithParametersAndOverlongTextsAreNotNumbers)
{
    Defs defs(std::vector<Definition>{{"F", "(x) x", true, false},
                                      {"USES_F", "F(1)", false, false},
                                      {"LONG", "", false, true}});
    EXPECT_EQ(defs.value(0).problem, ValueProblem::functionLike);
    EXPECT_EQ(defs.value(1).problem, ValueProblem::functionLike);
    EXPECT_EQ(defs.value(2).problem, ValueProblem::tooLong);
}

TEST(Definitions, TheWideOrAnsiNameOfAMacroThatPastes)
{
    Defs defs(std::vector<Definition>{
        {"WM_USER", "0x0400", false, false},
        {"NAME_AW", "(func) func##W", true, false},   // #ifdef UNICODE
        {"NAME_AW", "(func) func ## A", true, false},  // #else: the one in effect below
        {"PRE", "(f) LVM_##f", true, false},
        {"BOTH", "(f) f##f", true, false},
        {"TB_GETA", "(WM_USER + 65)", false, false},
        {"TB_GETW", "(WM_USER + 63)", false, false},
        {"TB_GET", "NAME_AW(TB_GET)", false, false},
        {"LVM_X", "7", false, false},
        {"USES_PRE", "PRE( X )", false, false},
        {"NO_SUCH_A", "NAME_AW(NO_SUCH)", false, false},
        {"USES_BOTH", "BOTH(X)", false, false},
        {"SELF", "NAME_AW(SEL)", false, false},
        {"SELA", "SELF", false, false},
    });
    EXPECT_EQ(defs.value(7).number, 0x441);
    // The other build's name too: the UNICODE number beside the ANSI one.
    EXPECT_EQ((*defs).referencesOf(7), (std::vector<std::size_t>{5, 6}));
    ASSERT_EQ((*defs).otherValuesOf(7).size(), 1u);
    EXPECT_EQ((*defs).otherValuesOf(7)[0].number, 0x43F);
    EXPECT_TRUE((*defs).otherValuesOf(8).empty());
    EXPECT_EQ(defs.value(9).number, 7);
    EXPECT_EQ(defs.value(10).problem, ValueProblem::undefinedName);
    EXPECT_EQ(defs.value(10).name, "NO_SUCHA");  // the name that has no value, for -v
    EXPECT_EQ(defs.value(11).problem, ValueProblem::functionLike);  // not the one form understood
    EXPECT_EQ(defs.value(12).problem, ValueProblem::cycle);
}

TEST(Definitions, ATenThousandDeepChainIsFollowedWithoutRecursion)
{
    // N0 = 1, Ni = N(i-1)+1 ..., written in reverse order, so that every use
    // is of a name defined after it.
    constexpr int depth = 10000;
    std::deque<std::string> texts;
    std::vector<Definition> defs;
    for (int i = depth; i >= 1; --i) {
        const std::string& name = texts.emplace_back("N" + std::to_string(i));
        const std::string& value = texts.emplace_back("N" + std::to_string(i - 1) + " + 1");
        defs.push_back({name, value, false, false});
    }
    defs.push_back({"N0", "1", false, false});
    Definitions all(std::move(defs));
    EXPECT_EQ(all.valueOf(0).number, depth + 1);

    // And the same chain closed into a cycle.
    std::vector<Definition> loop;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        loop.push_back({texts[i], texts[i + 1], false, false});
    loop.push_back({"N0", "N10000", false, false});
    Definitions cyclic(std::move(loop));
    EXPECT_EQ(cyclic.valueOf(0).problem, ValueProblem::cycle);
}

}  // namespace

namespace {

// Adds a definition to defs whose name and text texts keeps (a deque: what
// it holds never moves, so the definitions' views stay good).
auto definitionAdder(std::deque<std::string>& texts, std::vector<Definition>& defs)
{
    return [&texts, &defs](std::string name, std::string value, bool functionLike = false) {
        const std::string& n = texts.emplace_back(std::move(name));
        const std::string& v = texts.emplace_back(std::move(value));
        defs.push_back({n, v, functionLike, false});
    };
}

// A tree of many blocks' worth of definitions of every kind the valuing
// meets: numbers, aliases back and forward, chains across blocks, cycles,
// redefinitions, names never defined, NAME(ARG) pasting, texts with a name
// the first pass cannot value alone, function-like macros and texts left out.
std::vector<Definition> mixedDefinitions(std::deque<std::string>& texts)
{
    std::vector<Definition> defs;
    auto add = definitionAdder(texts, defs);
    add("AW", "(f) f##A", true);
    add("AW", "(f) f##W", true);
    for (int i = 0; i < 9000; ++i) {
        const std::string n = "D" + std::to_string(i);
        switch (i % 9) {
        case 0: add(n, std::to_string(i)); break;
        case 1: add(n, "(D" + std::to_string(i - 1) + " + 1)"); break;
        case 2: add(n, "D" + std::to_string(i + 4000)); break;  // forward, several blocks on
        case 3: add(n, "(UNDEFINED_" + std::to_string(i) + " | 4)"); break;
        case 4: add(n, "C" + std::to_string(i % 50)); break;  // C<k> in a cycle of two
        case 5: add("D" + std::to_string(i - 5), "0x" + std::to_string(i)); break;  // a redefinition
        case 6: add(n, "AW(D" + std::to_string(i - 6) + ")"); break;
        case 7: add(n, "(sizeof(int) + D" + std::to_string(i - 7) + ")"); break;
        case 8: add(n, "\"text\""); break;
        }
        if (i % 97 == 0) {
            add("C" + std::to_string(i % 50), "C" + std::to_string((i + 1) % 50));
            add("D" + std::to_string(i) + "A", std::to_string(i * 3));
            add("D" + std::to_string(i) + "W", std::to_string(i * 5));
        }
    }
    return defs;
}

}  // namespace

// Tens of thousands of names in the open-addressed name table, many probing
// past others: every name, however crowded its part of the table, finds all
// its definitions in order, and the one in effect where it is used.
TEST(Definitions, ACrowdedNameTableFindsEveryNamesDefinitions)
{
    std::deque<std::string> names;
    std::vector<Definition> list;
    std::map<std::string, std::vector<std::size_t>> expected;
    for (std::size_t i = 0; i < 60'000; ++i) {
        // Most names once, every seventh thrice, and names alike in case alone.
        const std::size_t k = i % 7 == 0 ? i / 7 % 3000 : i;
        names.push_back((i % 2 ? "WM_N" : "wm_n") + std::to_string(k));
        list.push_back({names.back(), "1", false, false});
        expected[names.back()].push_back(i);
    }
    Defs defs(std::move(list));
    for (const auto& [name, all] : expected) {
        ASSERT_EQ((*defs).definitionsOf(name), all) << name;
        const auto same = (*defs).sameName(all.front());
        ASSERT_EQ(std::vector<std::size_t>(same.begin(), same.end()), all) << name;
        for (const std::size_t i : all)
            ASSERT_EQ((*defs).aloneOfItsName(i), all.size() == 1) << name << ' ' << i;
        ASSERT_EQ((*defs).resolve(name, all.back() + 1), all.back()) << name;
        ASSERT_EQ((*defs).resolve(name, 0), all.front()) << name;
    }
    EXPECT_TRUE((*defs).definitionsOf("WM_N60000").empty());
    EXPECT_EQ((*defs).resolve("wm_nothing", 5), Definitions::none);
    // Along the names' numbers instead: each name once, with all its
    // definitions; a number that names none is empty.
    ASSERT_GE((*defs).nameCount(), expected.size());
    std::map<std::string, std::vector<std::size_t>> alongNames;
    for (std::size_t k = 0; k < (*defs).nameCount(); ++k) {
        const auto same = (*defs).definitionsOfName(k);
        if (same.empty())
            continue;
        const std::string name((*defs)[same.front()].name());
        ASSERT_TRUE(alongNames.emplace(name, std::vector<std::size_t>(same.begin(), same.end())).second) << name;
    }
    EXPECT_EQ(alongNames, expected);
}

// No definitions, or one: a table with more slots than names, every one
// empty but the name's (the slots are cleared by the threads that hash).
TEST(Definitions, AnEmptyOrTinyTableFindsWhatItHas)
{
    Definitions none(std::vector<Definition>{});
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.resolve("WM_USER", 0), Definitions::none);
    none.valueEach([](const Definition&) { return true; }, 4);
    EXPECT_TRUE(none.valuedInOrder().empty());

    Defs one{{"WM_USER", "0x0400"}};
    EXPECT_EQ((*one).resolve("WM_USER", 5), 0u);
    EXPECT_EQ((*one).resolve("WM_APP", 0), Definitions::none);
    EXPECT_TRUE((*one).aloneOfItsName(0));
    (*one).valueEach([](const Definition&) { return true; }, 4);
    EXPECT_EQ(one.value(0).number, 0x400);

    // A name defined again last, and one between: the last word of the
    // table's bits only partly used.
    Defs three{{"WM_USER", "0x0400"}, {"WM_APP", "0x8000"}, {"WM_USER", "0x0401"}};
    EXPECT_FALSE((*three).aloneOfItsName(0));
    EXPECT_TRUE((*three).aloneOfItsName(1));
    EXPECT_FALSE((*three).aloneOfItsName(2));
    const auto same = (*three).sameName(2);
    EXPECT_EQ(std::vector<std::size_t>(same.begin(), same.end()), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ((*three).resolve("WM_APP", 2), 1u);
}

namespace {

// The table made of list on threads threads answers for every name: all
// its definitions in order, whether each is alone of its name, and the one
// in effect before the first, between the first two and after the last.
void expectEveryNameFound(const std::vector<Definition>& list, unsigned threads)
{
    SCOPED_TRACE(threads);
    std::map<std::string_view, std::vector<std::size_t>> expected;
    for (std::size_t i = 0; i < list.size(); ++i)
        expected[list[i].name()].push_back(i);
    const Definitions table(list, threads);
    for (const auto& [name, all] : expected) {
        ASSERT_EQ(table.definitionsOf(name), all) << name;
        const auto same = table.sameName(all.back());
        ASSERT_EQ(std::vector<std::size_t>(same.begin(), same.end()), all) << name;
        for (const std::size_t i : all)
            ASSERT_EQ(table.aloneOfItsName(i), all.size() == 1) << name << ' ' << i;
        ASSERT_EQ(table.resolve(name, 0), all.front()) << name;
        ASSERT_EQ(table.resolve(name, list.size()), all.back()) << name;
        if (all.size() > 1) {
            ASSERT_EQ(table.resolve(name, all[1]), all[0]) << name;
        }
    }
    EXPECT_EQ(table.resolve("NOT_DEFINED_ANYWHERE", 0), Definitions::none);
    // A pass along the names' numbers meets every name once, with all its
    // definitions, and nothing else (a number that names none is empty).
    std::map<std::string_view, std::vector<std::size_t>> met;
    for (std::size_t k = 0; k < table.nameCount(); ++k) {
        const std::span<const std::uint32_t> all = table.definitionsOfName(k);
        if (all.empty())
            continue;
        const std::string_view name = list.at(all.front()).name();
        ASSERT_TRUE(met.emplace(name, std::vector<std::size_t>(all.begin(), all.end())).second) << name;
    }
    EXPECT_EQ(met, expected);
}

std::vector<Definition> definitionsOf(const std::deque<std::string>& names)
{
    std::vector<Definition> list;
    for (const std::string& name : names)
        list.push_back({name, "1", false, false});
    return list;
}

}  // namespace

// The table is filled in parts, each a range of its slots: names whose
// first slots are the last of a part (of any number of parts up to
// sixteen, and of the table) crowd past its end, among ordinary names,
// some defined again; every one is found, on one thread or many.
TEST(Definitions, NamesCrowdedAtTheEdgesOfTheTablesPartsAreFound)
{
    // Where a part ends, as a fraction of the hash's lower half.
    std::vector<std::uint64_t> edges;
    for (std::uint64_t parts = 1; parts <= 16; ++parts)
        for (std::uint64_t k = 1; k <= parts; ++k)
            edges.push_back((k << 32) / parts);
    std::deque<std::string> crowded;
    for (std::size_t i = 0; crowded.size() < 700; ++i) {
        std::string name = "EDGE_" + std::to_string(i);
        const std::uint64_t low = hashOfBytes(name) & 0xFFFFFFFF;
        for (const std::uint64_t edge : edges)
            if (low < edge && edge - low <= 0x10000) {
                crowded.push_back(std::move(name));
                break;
            }
    }
    // (9,000: the first block's hashes are sorted in room of their own, the
    // table's share of slots per block being smaller than a block.)
    for (const std::size_t size : {9'000u, 20'000u, 140'000u}) {
        SCOPED_TRACE(size);
        std::deque<std::string> names;
        for (std::size_t i = 0; i < size; ++i) {
            if (i % (size / crowded.size()) == 0 && i / (size / crowded.size()) < crowded.size())
                names.push_back(crowded[i / (size / crowded.size())]);
            else if (i % 11 == 0)
                names.push_back(crowded[i % crowded.size()]);  // a crowded name again
            else
                names.push_back("WM_N" + std::to_string(i % 5 == 0 ? i / 5 % 4000 : i));
        }
        const std::vector<Definition> list = definitionsOf(names);
        for (const unsigned threads : {1u, 8u})
            expectEveryNameFound(list, threads);
    }
}

// One name defined many times, first and last of all among others: its
// definitions stay in order across the blocks the names are hashed in.
TEST(Definitions, ANameDefinedManyTimesKeepsItsDefinitionsInOrder)
{
    std::deque<std::string> names;
    for (std::size_t i = 0; i < 50'000; ++i)
        names.push_back(i % 3 == 0 || i == 49'999 ? std::string("WM_SAME") : "WM_OTHER" + std::to_string(i));
    const std::vector<Definition> list = definitionsOf(names);
    for (const unsigned threads : {1u, 3u, 8u})
        expectEveryNameFound(list, threads);
    const Definitions table(list, 8);
    EXPECT_EQ(table.definitionsOf("WM_SAME").size(), 16'668u);
    EXPECT_EQ(table.resolve("WM_SAME", 49'999), 49'998u);
}

// Names whose whole 64-bit hashes are the same, each defined a few times
// among many others: the table compares names where hashes agree, so each
// keeps its own definitions.
TEST(Definitions, NamesOfOneHashAreToldApart)
{
    // Sixteen bytes each: the second word of the other name undoes the
    // difference the first made in the hash's state.
    auto step = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    };
    auto text = [](std::uint64_t first, std::uint64_t second) {
        std::string bytes(16, '\0');
        std::memcpy(bytes.data(), &first, 8);
        std::memcpy(bytes.data() + 8, &second, 8);
        return bytes;
    };
    std::deque<std::string> pairs;
    const std::uint64_t start = 0x9E3779B97F4A7C15ull ^ 16;
    for (std::uint64_t k = 0; k < 40; ++k) {
        const std::uint64_t a = 0x5F4D575F4D414E00ull + 2 * k;
        const std::uint64_t b = a + 1;
        const std::uint64_t tail = 0x31454D414E5F4D57ull + k;
        pairs.push_back(text(a, tail));
        pairs.push_back(text(b, tail ^ step(start, a) ^ step(start, b)));
        ASSERT_EQ(hashOfBytes(pairs[pairs.size() - 2]), hashOfBytes(pairs.back()));
        ASSERT_NE(pairs[pairs.size() - 2], pairs.back());
    }
    std::deque<std::string> names;
    for (std::size_t i = 0; i < 30'000; ++i)
        names.push_back(i % 97 == 0 ? pairs[i / 97 % pairs.size()] : "WM_N" + std::to_string(i));
    const std::vector<Definition> list = definitionsOf(names);
    for (const unsigned threads : {1u, 8u})
        expectEveryNameFound(list, threads);
}

namespace {

// valueOf for every definition wanted says, one after another: what
// valueEach, on any threads, must come to.
void valueOneByOne(Definitions& one, const std::function<bool(const Definition&)>& wanted)
{
    for (std::size_t i = 0; i < one.size(); ++i)
        if (wanted(one[i]))
            one.valueOf(i);
}

}  // namespace

TEST(Definitions, ValuingEachOnThreadsIsValuingOneAfterAnother)
{
    std::deque<std::string> texts;
    const std::vector<Definition> defs = mixedDefinitions(texts);
    ASSERT_GT(defs.size(), 4 * 2048u);  // many blocks for the threads
    auto wanted = [](const Definition& d) { return d.value().find('"') == std::string_view::npos || d.name().size() < 4; };

    Definitions one(defs);
    valueOneByOne(one, wanted);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Definitions each(defs);
        each.valueEach(wanted, threads);
        ASSERT_EQ(each.valuedInOrder(), one.valuedInOrder());
        for (const std::size_t i : one.valuedInOrder()) {
            const Value& a = one.valueOf(i);
            const Value& b = each.valueOf(i);
            ASSERT_EQ(a.number, b.number) << one[i].name();
            ASSERT_EQ(a.problem, b.problem) << one[i].name();
            ASSERT_EQ(a.name, b.name) << one[i].name();
            ASSERT_EQ(each.referencesOf(i), one.referencesOf(i)) << one[i].name();
            ASSERT_EQ(each.otherValuesOf(i).size(), one.otherValuesOf(i).size()) << one[i].name();
            for (std::size_t k = 0; k < one.otherValuesOf(i).size(); ++k)
                ASSERT_EQ(each.otherValuesOf(i)[k].number, one.otherValuesOf(i)[k].number) << one[i].name();
        }
    }
}

namespace {

// A tangle of references: names used before and after their definitions,
// redefined further on (so that which definition a name means depends on
// where it is used), long chains for many levels, cycles of every length
// and chains leading into them, names defined nowhere, A/W pasting with the
// pasting macro itself redefined, and texts that are not numbers. Random,
// from a fixed seed, so that a failure repeats.
std::vector<Definition> tangledDefinitions(std::deque<std::string>& texts)
{
    std::vector<Definition> defs;
    auto add = definitionAdder(texts, defs);
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&](std::uint64_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed % below;
    };
    constexpr std::uint64_t nNames = 12'000;
    auto name = [](std::uint64_t k) { return "N" + std::to_string(k); };
    add("AW", "(f) f##A", true);
    for (std::uint64_t d = 0; d < 30'000; ++d) {
        const std::uint64_t k = d < 20'000 ? d % nNames : next(nNames);  // the last third redefines
        const std::string a = name(next(nNames));
        const std::string b = name(next(nNames));
        switch (next(12)) {
        case 0: case 1: add(name(k), std::to_string(d)); break;
        case 2: add(name(k), "(" + a + " + 1)"); break;
        case 3: add(name(k), a + " | " + b); break;
        case 4: add(name(k), "(" + name(k == 0 ? 0 : k - 1) + " + 2)"); break;  // chains, many levels deep
        case 5: add(name(k), "(UNDEFINED" + std::to_string(k) + " | " + a + ")"); break;
        case 6: add(name(k), "AW(" + a + ")"); break;
        case 7: add(name(k), next(2) ? name(k) : "(" + name(k) + " << 1)"); break;  // itself
        case 8: add(name(k), next(2) ? "\"text\"" : "(x) x", next(2) == 0); break;
        case 9: add(name(k), "(sizeof(int) + " + a + ")"); break;
        case 10: add(name(k) + "A", std::to_string(d * 3)); add(name(k) + "W", a); break;
        case 11: add(name(k), "(" + name(k + 1) + " - 1)"); break;  // forward, onto a later one
        }
        if (d == 15'000)
            add("AW", "(f) f##W", true);  // the wide form, from here on
    }
    return defs;
}

// Every definition valued alike by each as by one: the same value, problem
// and name, the same references and other values, and valuedInOrder the
// same, order included.
void expectValuedAlike(Definitions& each, Definitions& one)
{
    ASSERT_EQ(each.valuedInOrder(), one.valuedInOrder());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(each.isValued(i), one.isValued(i)) << i;
        if (!one.isValued(i))
            continue;
        const Value a = one.valueOf(i);
        const Value b = each.valueOf(i);
        ASSERT_EQ(a.number, b.number) << i << ' ' << one[i].name() << " = " << one[i].value();
        ASSERT_EQ(a.problem, b.problem) << i << ' ' << one[i].name() << " = " << one[i].value();
        ASSERT_EQ(a.name, b.name) << i << ' ' << one[i].name() << " = " << one[i].value();
        ASSERT_EQ(each.referencesOf(i), one.referencesOf(i)) << i;
        ASSERT_EQ(each.otherValuesOf(i).size(), one.otherValuesOf(i).size()) << i;
        for (std::size_t k = 0; k < one.otherValuesOf(i).size(); ++k) {
            ASSERT_EQ(each.otherValuesOf(i)[k].number, one.otherValuesOf(i)[k].number) << i;
            ASSERT_EQ(each.otherValuesOf(i)[k].problem, one.otherValuesOf(i)[k].problem) << i;
        }
    }
}

// How many of what one valued are cycles, numbers, and generic names with
// other values: what a tree is meant to have, its test checks it has.
struct KindsValued {
    std::size_t cycles = 0;
    std::size_t numbers = 0;
    std::size_t others = 0;
};
KindsValued kindsValued(Definitions& one)
{
    KindsValued kinds;
    for (const std::size_t i : one.valuedInOrder()) {
        kinds.cycles += one.valueOf(i).problem == ValueProblem::cycle;
        kinds.numbers += one.valueOf(i).number.has_value();
        kinds.others += !one.otherValuesOf(i).empty();
    }
    return kinds;
}

}  // namespace

// The valuing along references on threads, against valueOf one definition after another: the same
// value, problem and name for each, the same references and other values,
// and valuedInOrder the same, order included; also when some were valued
// before and some are valued only as what a wanted one refers to. On one
// and two threads the blocks' references are put together one after
// another, on more by the threads at their offsets: the arrays agree.
TEST(Definitions, ValuingATangleOnThreadsIsValuingOneAfterAnother)
{
    std::deque<std::string> texts;
    const std::vector<Definition> defs = tangledDefinitions(texts);
    auto wanted = [](const Definition& d) {
        return d.value().find('"') == std::string_view::npos && d.name().size() % 5 != 1;
    };
    const std::vector<std::size_t> early{7, 100, 2'000, 29'000};  // valued before valueEach

    Definitions one(defs);
    for (const std::size_t i : early)
        one.valueOf(i);
    valueOneByOne(one, wanted);
    const auto [cycles, numbers, others] = kindsValued(one);
    ASSERT_GT(cycles, 100u);  // the tangle has what it is meant to
    ASSERT_GT(numbers, 1'000u);
    ASSERT_GT(others, 10u);

    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        Definitions each(defs);
        for (const std::size_t i : early)
            each.valueOf(i);
        each.valueEach(wanted, threads);
        expectValuedAlike(each, one);
    }
}

namespace {

// Chains that run through the whole order, each definition referring to the
// one just before it, so that the threads' parts begin with definitions
// that need the end of the part before: a chain through an A/W pasting every
// so often (the pasting macro redefined half way), through definitions that
// are not wanted (valued as what a wanted one refers to), and cycles that
// reach forward across the parts' ends and come back, the chain starting
// afresh every so often.
std::vector<Definition> chainedDefinitions(std::deque<std::string>& texts)
{
    std::vector<Definition> defs;
    auto add = definitionAdder(texts, defs);
    auto c = [](std::size_t d) { return "C" + std::to_string(d); };
    add("AW", "(f) f##A", true);
    add(c(0), "1");
    for (std::size_t d = 1; d < 20'000; ++d) {
        if (d == 10'000)
            add("AW", "(f) f##W", true);
        if (d % 500 == 499) {
            add(c(d), std::to_string(d));  // a fresh start: what a cycle left behind is left behind
        } else if (d % 50 == 7) {
            add("P" + std::to_string(d) + "A", "(" + c(d - 1) + " + 1)");
            add("P" + std::to_string(d) + "W", "(" + c(d - 1) + " + 2)");
            add(c(d), "AW(P" + std::to_string(d) + ")");
        } else if (d % 13 == 5) {
            add("U" + std::to_string(d), "(" + c(d - 1) + " | 3)");  // not wanted
            add(c(d), "(U" + std::to_string(d) + " + 1)");
        } else if (d % 997 == 100) {
            add(c(d), "(" + c(d - 1) + " + " + c(d + 150) + ")");  // forward, into a cycle back here
        } else if (d % 997 == 600) {
            add(c(d), "(" + c(d - 1) + " | " + c(d - 400) + ")");
        } else {
            add(c(d), "(" + c(d - 1) + " & 1023 | " + std::to_string(d % 7) + ")");
        }
    }
    return defs;
}

}  // namespace

// Each definition needing the one before it: valued on threads (1, 2, 3,
// many) as one after another, parts waiting on the ends of those before.
TEST(Definitions, ValuingChainsThroughEveryPartOnThreadsIsValuingOneAfterAnother)
{
    std::deque<std::string> texts;
    const std::vector<Definition> defs = chainedDefinitions(texts);
    auto wanted = [](const Definition& d) { return d.name().front() != 'U'; };

    Definitions one(defs);
    valueOneByOne(one, wanted);
    const auto [cycles, numbers, others] = kindsValued(one);
    ASSERT_GT(cycles, 10u);  // the chains have what they are meant to
    ASSERT_GT(numbers, 1'000u);
    ASSERT_GT(others, 100u);

    for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
        SCOPED_TRACE(threads);
        Definitions each(defs);
        each.valueEach(wanted, threads);
        expectValuedAlike(each, one);
    }
}

// valueEach looks up the names of a few texts at a time, step by step for
// all of them. Texts whose names are hard for the table to tell: a name
// defined many times used before its first, between and after, names whose
// first slots others took in a crowded table, names of the same length and
// first bytes, one defined and one not, a text of more names than a few
// texts have, names repeated, casts, texts of undefined names only: all as
// valueOf one after another finds them, on one thread and many.
TEST(Definitions, ValuingNamesLookedUpTogetherIsValuingOneAfterAnother)
{
    std::deque<std::string> texts;
    std::vector<Definition> defs;
    auto add = definitionAdder(texts, defs);
    std::string many = "(0";
    for (int i = 0; i < 40; ++i)
        many += " + N" + std::to_string(i * 7) + " + U" + std::to_string(i % 5) + (i % 3 == 0 ? " + N0" : "");
    many += ")";
    for (int i = 0; i < 30'000; ++i) {
        const std::string n = "N" + std::to_string(i);
        switch (i % 10) {
        case 0: add(n, std::to_string(i)); break;
        case 1: add(n, "(N" + std::to_string(i - 1) + " + N" + std::to_string(i / 2) + " + N" + std::to_string(i - 1) + ")"); break;
        case 2: add(n, "(MANY + " + std::to_string(i) + ")"); break;
        case 3: add("MANY", std::to_string(i)); break;  // defined again and again
        case 4: add(n, "(PAIR_" + std::to_string(i / 10 % 60) + "_A | PAIR_" + std::to_string(i / 10 % 60) + "_B)"); break;
        case 5: add(n, "((DWORD)U" + std::to_string(i) + " + U" + std::to_string(i) + ")"); break;
        case 6: add(n, "N" + std::to_string(i + 2'000)); break;  // forward
        case 7: add(n, many); break;
        case 8: add(n, "(N" + std::to_string(i) + "X)"); break;  // the name after its definition
        case 9: add(n + "X", std::to_string(i % 3 == 0 ? i : -i)); break;
        }
        if (i % 500 == 0) {
            // Of each pair, the first always defined, the second only in
            // some: a text names both.
            const std::string k = std::to_string(i / 500);
            add("PAIR_" + k + "_A", std::to_string(i));
            if (i % 1000 == 0)
                add("PAIR_" + k + "_B", std::to_string(i + 1));
        }
    }
    add("MANY", "1");
    auto wanted = [](const Definition& d) { return d.name() != "N17"; };

    Definitions one(defs);
    valueOneByOne(one, wanted);
    std::size_t undefined = 0;
    std::size_t numbers = 0;
    for (const std::size_t i : one.valuedInOrder()) {
        undefined += one.valueOf(i).problem == ValueProblem::undefinedName;
        numbers += one.valueOf(i).number.has_value();
    }
    ASSERT_GT(undefined, 3'000u);  // the tree has what it is meant to
    ASSERT_GT(numbers, 10'000u);

    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        Definitions each(defs);
        each.valueEach(wanted, threads);
        expectValuedAlike(each, one);
    }
}
