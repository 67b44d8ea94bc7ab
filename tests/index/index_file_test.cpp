#include "index/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An index filled by hand with every part the struct has.
StoredIndex sample()
{
    StoredIndex s;
    s.key = "msgscout header index\nroot /inc/windows.h\ninclude /inc\nwhole tree\n";
    s.stamps = {{SourceStamp::Kind::directory, "/inc", {1, 2}, 4096, 1'600'000'000'123'456'789LL},
                {SourceStamp::Kind::file, "/inc/windows.h", {1, 3}, 120, -1},
                {SourceStamp::Kind::absent, "/gone", {}, 0, 0}};
    s.index.files = {"/inc/windows.h", "/inc/commctrl.h", "/inc/WINUSER.RH"};
    s.index.problems = {{IncludeProblem::Kind::missing, "nosuch.h", true, 0, 4, ""},
                        {IncludeProblem::Kind::unreadable, "/inc/windows.h", false, IncludeProblem::none, 0,
                         "not a regular file"},
                        {IncludeProblem::Kind::tooDeep, "deep.h", false, 2, 9, ""}};
    s.index.messages = {{"WM_SIZE", 5, {0, 3}, ""},
                        {"TB_ENABLEBUTTON", 0x401, {1, 5}, "defined(_WIN32)"},
                        {"SB_SETTEXTA", 0x401, {1, 7}, ""},
                        {"sb_settexta", 0x402, {1, 8}, ""},
                        {"LVM_GETITEMTEXTW", 0x1073, {1, 9}, "defined(UNICODE) && (_WIN32_IE >= 0x0300)"},
                        {"LVM_GETITEMTEXTA", 0x102d, {1, 10}, "!defined(UNICODE)"},
                        {"WM_USER_LAST", 0xFFFF, {2, 1}, ""}};
    s.index.definitions = {{"WM_USER", 0x400, {0, 1}, ""},
                           {"LVN_FIRST", -100, {1, 2}, ""},
                           {"WM_USER", 0x400, {2, 3}, "defined(RC_INVOKED)"},
                           {"BIG", 0x7FFFFFFFFFFFFFFFLL, {1, 4}, ""}};
    s.index.unvalued = {{"HDM_TRANSLATEACCELERATOR", {1, 8}, "undefined name CCM_TRANSLATEACCELERATOR"}};
    s.table = KeptTable{"/inc/windows.h", {{0x0401, "WM_FIRSTOWN"}, {0x0005, "WM_SIZE"}, {0xFFFF, std::string("WM_\0", 4)}}};
    return s;
}

TEST(IndexFile, WhatIsWrittenReadsBackWholeAndAViewAnswersFromTheBytes)
{
    const StoredIndex s = sample();
    const std::string bytes = encodeIndex(s);
    EXPECT_TRUE(sameStoredIndex(decodeIndex(bytes), s));
    EXPECT_EQ(encodeIndex(decodeIndex(bytes)), bytes);

    const IndexView view = IndexView::open(bytes);
    EXPECT_EQ(view.key(), s.key);
    EXPECT_EQ(view.stamp(0), s.stamps[0]);
    EXPECT_EQ(view.files(), s.index.files);
    EXPECT_EQ(view.messagesNumbered(0x401), (std::vector<std::size_t>{1, 2}));  // index order
    EXPECT_EQ(view.messagesNumbered(0xFFFF), (std::vector<std::size_t>{6}));
    EXPECT_TRUE(view.messagesNumbered(0x403).empty());
    EXPECT_EQ(view.message(4).conditions, "defined(UNICODE) && (_WIN32_IE >= 0x0300)");
    std::vector<std::size_t> lvm = view.messagesBeginning("lvm_getitemtext");
    std::sort(lvm.begin(), lvm.end());
    EXPECT_EQ(lvm, (std::vector<std::size_t>{4, 5}));
    std::vector<std::size_t> sb = view.messagesBeginning("SB_");
    std::sort(sb.begin(), sb.end());
    EXPECT_EQ(sb, (std::vector<std::size_t>{2, 3}));  // any case
    EXPECT_EQ(view.messagesBeginning("").size(), s.index.messages.size());
    EXPECT_EQ(view.definitionsNamed("WM_USER"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(view.definition(1).value, -100);
    EXPECT_EQ(view.definition(3).value, 0x7FFFFFFFFFFFFFFFLL);
    EXPECT_TRUE(view.definitionsNamed("wm_user").empty());  // definitions by their exact name
    EXPECT_EQ(view.problems()[1].file, IncludeProblem::none);
    EXPECT_EQ(view.unvalued()[0].why, s.index.unvalued[0].why);
    ASSERT_TRUE(view.hasTable());
    EXPECT_EQ(view.tableHeader(), "/inc/windows.h");
    ASSERT_EQ(view.tableCount(), 3u);
    EXPECT_EQ(view.tableEntry(0), (std::pair<WORD, std::string_view>{0x0401, "WM_FIRSTOWN"}));  // in its order
    EXPECT_EQ(view.tableEntry(2), (std::pair<WORD, std::string_view>{0xFFFF, std::string_view("WM_\0", 4)}));
}

TEST(IndexFile, AnEmptyTableIsKeptAsOne)
{
    StoredIndex s = sample();
    s.table = KeptTable{"windows.h", {}};
    const std::string bytes = encodeIndex(s);
    EXPECT_TRUE(sameStoredIndex(decodeIndex(bytes), s));
    EXPECT_TRUE(IndexView::open(bytes).hasTable());
    EXPECT_EQ(IndexView::open(bytes).tableCount(), 0u);
    s.table.reset();
    EXPECT_FALSE(IndexView::open(encodeIndex(s)).hasTable());
    EXPECT_FALSE(sameStoredIndex(decodeIndex(bytes), s));
}

// The encoder writes into memory it does not zero first: every byte, the
// padding after each section and in the header included, must be written,
// whatever the memory held before.
TEST(IndexFile, EveryByteIsWrittenWhateverTheMemoryHeldBefore)
{
    const StoredIndex s = sample();
    const std::size_t size = encodeIndexBytes(s).view().size();
    std::vector<std::string> encodings;
    for (const char fill : {'\xAA', '\x55', '\xFF'}) {
        {
            // Memory of the index's size, dirtied and given back: the next
            // allocation of that size most likely gets it again.
            std::vector<char> dirty(size, fill);
            asm volatile("" : : "r"(dirty.data()) : "memory");
        }
        encodings.emplace_back(encodeIndexBytes(s).view());
    }
    EXPECT_EQ(encodings[0], encodings[1]);
    EXPECT_EQ(encodings[0], encodings[2]);
    const std::string& bytes = encodings[0];
    EXPECT_EQ(bytes, encodeIndex(s));
    auto u64At = [&](std::size_t at) {
        std::uint64_t v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    EXPECT_EQ(u64At(24) >> 32, 0u);  // the u32 after the count of sections
    EXPECT_EQ(u64At(40), 0u);
    for (std::size_t section = 0; section < nIndexSections; ++section) {
        const std::size_t end = u64At(48 + section * 24) + u64At(48 + section * 24 + 8);
        const std::size_t next = section + 1 < nIndexSections ? u64At(48 + (section + 1) * 24) : bytes.size();
        EXPECT_EQ(bytes.substr(end, next - end), std::string(next - end, '\0')) << "after section " << section;
    }
}

// Tens of thousands of definitions and messages are written and sorted in
// parts side by side: the file must read back whole, and its by-name orders
// be the one order of a single sort (A-Z as a-z, equal names by position),
// also across names alike in their first eight bytes and in case alone.
TEST(IndexFile, ALargeIndexWrittenInPartsReadsBackInTheOneOrder)
{
    StoredIndex s;
    s.index.files = {"/inc/windows.h", "/inc/commctrl.h"};
    const char* leads[] = {"WM_CHOOSEFONT_", "wm_choosefont_", "LVM_", "lvm_GETITEM", "IDS_ERROR_SX", "A"};
    for (std::size_t i = 0; i < 40'000; ++i) {
        // Every name comes twice or more (i / 3), in several cases.
        std::string name = std::string(leads[i % 6]) + std::to_string((i / 3) % 9000);
        std::string conditions = i % 5 == 0 ? "" : "defined(X" + std::to_string(i % 7) + ")";
        s.index.definitions.push_back({name, static_cast<std::int64_t>(i) - 20'000,
                                       {static_cast<std::uint32_t>(i % 2), static_cast<std::uint32_t>(i)}, conditions});
        if (i % 2 == 0)
            s.index.messages.push_back({name, static_cast<WORD>(i * 7), {0, static_cast<std::uint32_t>(i)}, conditions});
    }
    s.index.unvalued = {{"HDM_X", {1, 8}, "undefined name CCM_X"}, {"TB_Y", {1, 9}, "sizeof"}};
    const std::string bytes = encodeIndex(s);
    EXPECT_TRUE(sameStoredIndex(decodeIndex(bytes), s));

    auto folded = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return t;
    };
    auto oneOrder = [&](std::size_t count, auto nameOf) {
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return folded(nameOf(a)) < folded(nameOf(b)); });
        return order;
    };
    const IndexView view = IndexView::open(bytes);
    EXPECT_EQ(view.definitionsBeginning(""),
              oneOrder(s.index.definitions.size(), [&](std::size_t i) { return s.index.definitions[i].name; }));
    EXPECT_EQ(view.messagesBeginning(""),
              oneOrder(s.index.messages.size(), [&](std::size_t i) { return s.index.messages[i].name; }));
    EXPECT_EQ(view.unvalued()[1].why, "sizeof");
}

// The encoding's work is split by the threads it runs on (the definitions in
// as many parts, each sorted by name and merged): the bytes must not depend
// on it, for counts that no number of parts divides evenly, and the bytes
// handed over early must be final when handed over, the rest of the file
// made around them.
TEST(IndexFile, AnyNumberOfThreadsGivesTheSameBytesAndEarlyBytesAreFinal)
{
    StoredIndex s = sample();
    s.index.definitions.clear();
    s.index.messages.clear();
    const char* leads[] = {"DISPID_IHTMLELEMENT_", "dispid_ihtmlelement_", "WM_", "Wm_", "A", "LVM_GETITEMTEXT"};
    for (std::size_t i = 0; i < 40'009; ++i) {
        // Names alike in their first eight bytes and more, in case alone,
        // shorter than eight bytes, and many twice or more.
        std::string name = std::string(leads[i % 6]) + std::to_string((i * 7919) % 13'001);
        std::string conditions = i % 3 == 0 ? "" : "defined(C" + std::to_string(i % 11) + ")";
        s.index.definitions.push_back({name, static_cast<std::int64_t>(i) * 3 - 7,
                                       {static_cast<std::uint32_t>(i % 3), static_cast<std::uint32_t>(i)}, conditions});
        if (i % 2 == 1)
            s.index.messages.push_back({name, static_cast<WORD>(i), {1, static_cast<std::uint32_t>(i)}, conditions});
    }
    const std::string one = std::string(encodeIndexBytes(s, 1).view());
    EXPECT_TRUE(sameStoredIndex(decodeIndex(one), s));
    for (const unsigned threads : {2u, 3u, 8u, 0u})
        EXPECT_EQ(encodeIndexBytes(s, threads).view(), one) << threads << " threads";

    // The same rows as views, in runs of uneven sizes as a cold build makes
    // them; the last run short.
    StoredIndexViews views{s.key, s.stamps, {}, s.table};
    HeaderIndexViews& v = views.index;
    v.files = s.index.files;
    v.problems = s.index.problems;
    for (const auto& m : s.index.messages)
        v.messages.push_back({m.name, m.number, m.place, m.conditions});
    for (const auto& d : s.index.definitions) {
        v.definitions.push_back({d.name, d.value, d.place, d.conditions});
        if (v.definitionRuns.empty() || v.definitionRuns.back().count == 997)
            v.definitionRuns.push_back({});
        v.definitionRuns.back().count += 1;
        v.definitionRuns.back().textSize += d.name.size() + d.conditions.size();
    }
    for (const auto& u : s.index.unvalued)
        v.unvalued.push_back({u.name, u.place, u.why});
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        std::vector<std::pair<std::size_t, std::string>> early;
        std::mutex lock;
        const IndexBytes bytes = encodeIndexBytes(
            views,
            [&](std::size_t offset, std::string_view part) {
                const std::lock_guard held(lock);
                early.emplace_back(offset, part);
            },
            threads);
        EXPECT_EQ(bytes.view(), one) << threads << " threads";
        std::size_t handed = 0;
        for (const auto& [offset, part] : early) {
            EXPECT_EQ(one.substr(offset, part.size()), part) << "from " << offset << ", " << threads << " threads";
            handed += part.size();
        }
        EXPECT_GT(handed, one.size() * 9 / 10) << threads << " threads";  // most of the file
    }
}

TEST(IndexFile, AnEmptyIndexIsAnIndex)
{
    const std::string bytes = encodeIndex(StoredIndex{});
    EXPECT_TRUE(sameStoredIndex(decodeIndex(bytes), StoredIndex{}));
    EXPECT_TRUE(IndexView::open(bytes).messagesNumbered(0).empty());
    EXPECT_FALSE(IndexView::open(bytes).hasTable());
}

std::string refusal(const std::string& bytes)
{
    try {
        decodeIndex(bytes);
    } catch (const IndexRefused& e) {
        try {
            IndexView::open(bytes).definitionsNamed("WM_USER");  // the view refuses it too, at the latest here
        } catch (const IndexRefused&) {
            return e.what();
        }
        return std::string("only the full reading refused: ") + e.what();
    }
    return "taken";
}

TEST(IndexFile, DamagedCutForeignAndOlderFilesAreRefused)
{
    const std::string good = encodeIndex(sample());
    auto with = [&](std::size_t at, char byte) {
        std::string b = good;
        b[at] = byte;
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    };
    const std::string older = [&] {
        std::string b = good;
        const std::uint32_t zero = 0;
        std::memcpy(b.data() + 8, &zero, 4);
        return b;
    }();
    const std::vector<Case> cases = {
        {"empty", "", "not a msgscout index"},
        {"another file", "#define WM_SIZE 5\n", "not a msgscout index"},
        {"cut short", good.substr(0, good.size() - 8), "cut short"},
        {"cut in the header", good.substr(0, 20), "cut short"},
        {"longer", good + std::string(8, '\0'), "longer than it says"},
        {"an older format", older, "an older format"},
        {"another byte order", with(12, 0x01), "written on a machine of another byte order"},
        {"a byte of a message's name", with(good.size() - 300, 'Z'), "damaged (sum)"},
        {"a byte of the directory", with(60, 0x7F), "damaged (header)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.bytes), c.why) << c.what;
    // Every single byte changed anywhere: refused, never taken otherwise.
    for (std::size_t at = 0; at < good.size(); ++at) {
        const std::string b = with(at, static_cast<char>(good[at] ^ 0x20));
        std::string r = refusal(b);
        if (r == "taken")
            EXPECT_TRUE(sameStoredIndex(decodeIndex(b), sample())) << "byte " << at;  // padding between sections
        else
            EXPECT_EQ(r.rfind("only", 0), std::string::npos) << "byte " << at << ": " << r;
    }
}

}  // namespace
