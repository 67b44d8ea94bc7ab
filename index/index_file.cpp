#include "index/index_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "index/byte_hash.h"
#include "index/on_threads.h"
#include "table/cores.h"

namespace {

constexpr char nMagic[8] = {'M', 'S', 'G', 'S', 'C', 'I', 'D', 'X'};
constexpr std::uint32_t nByteOrder = 0x01020304;
constexpr std::size_t nHeaderSize = 48;
constexpr std::size_t nDirectorySize = nIndexSections * 24;
constexpr std::uint32_t nNoFile = 0xFFFFFFFF;

enum SectionNumber : std::size_t {
    sKey,
    sStamps,
    sStampText,
    sFiles,
    sProblems,
    sCommonText,
    sMessages,
    sMessagesByNumber,
    sMessagesByName,
    sMessageText,
    sDefinitions,
    sDefinitionsByName,
    sDefinitionText,
    sUnvalued,
    sTable,
    sTableText,
};

constexpr std::size_t nStampRecord = 48;
constexpr std::size_t nFileRecord = 8;
constexpr std::size_t nProblemRecord = 32;
constexpr std::size_t nMessageRecord = 32;
constexpr std::size_t nDefinitionRecord = 32;
constexpr std::size_t nUnvaluedRecord = 24;
constexpr std::size_t nTableRecord = 16;  // the head, then each entry

char foldedByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Eight bytes folded as foldedByte folds each, at once: a byte's top bit set
// where it is 'A' to 'Z' (at least 0x41, at most 0x5A, below 0x80; no sum
// carries into the next byte), moved to its 0x20.
std::uint64_t foldedWord(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t low = w & (0x7F * ones);
    const std::uint64_t upper = (low + 0x3F * ones) & ~(low + 0x25 * ones) & ~w & (0x80 * ones);
    return w | upper >> 2;
}

std::uint32_t narrow(std::size_t n)
{
    if (n > 0xFFFFFFFFu)
        throw std::length_error("a header index part larger than 4 GiB");
    return static_cast<std::uint32_t>(n);
}

// At most so many parts of a large encoding side by side: one a thread, as
// many threads as the reading's.
constexpr std::size_t nMostParts = 8;
// So many names or more are sorted in parts side by side.
constexpr std::size_t nSortInParts = 16384;

// The threads an encoding asked for runs on (0: one per usable core, as many
// as the reading's at most).
unsigned threadsFor(unsigned asked) { return asked != 0 ? asked : std::clamp(usableCores(), 1u, unsigned{nMostParts}); }

// Names by their bytes with A-Z read as a-z: the order of the by-name tables.
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(foldedByte(a[i]));
        const auto y = static_cast<unsigned char>(foldedByte(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Positions by compareFolded, equal names in position order. Tens of
// thousands of names: each is folded once into one buffer, its first eight
// folded bytes taken as a number that orders as they do (a shorter name
// padded with zeros), and only names alike in those compared in full.
// Many names are taken in parts: each part's names folded into their room in
// the buffer and sorted (sortPart, on any thread, each part once); then the
// sorted parts merged into the order in pieces (mergePiece, on any thread),
// each piece the names between two keys sampled from the parts (plan),
// wherever they stand in each part. The order is total (equal names by
// position), so it is the order one sort gives, whatever the parts.
class NameOrder {
public:
    // Part p: the positions from first[p] to first[p + 1], their folded
    // names from room[p] to room[p + 1] of the buffer (room for at least
    // their names' bytes; the rest is never touched).
    NameOrder(std::vector<std::size_t> first, std::vector<std::size_t> room)
        : first_(std::move(first)),
          room_(std::move(room)),
          keyed_(std::make_unique_for_overwrite<Keyed[]>(first_.back())),
          folded_(std::make_unique_for_overwrite<char[]>(room_.back()))
    {
        narrow(room_.back());  // offsets in the buffer are 32 bits
    }

    std::size_t parts() const { return first_.size() - 1; }
    std::size_t pieces() const { return parts(); }

    template <typename NameOf>
    void sortPart(std::size_t p, NameOf nameOf)
    {
        std::size_t offset = room_[p];
        for (std::size_t i = first_[p]; i < first_[p + 1]; ++i) {
            const std::string_view name = nameOf(static_cast<std::uint32_t>(i));
            if (name.size() > room_[p + 1] - offset)
                throw std::logic_error("names larger than their room");
            char* at = folded_.get() + offset;
            std::size_t k = 0;
            for (; k + 8 <= name.size(); k += 8) {
                std::uint64_t word;
                std::memcpy(&word, name.data() + k, 8);
                word = foldedWord(word);
                std::memcpy(at + k, &word, 8);
            }
            for (; k < name.size(); ++k)
                at[k] = foldedByte(name[k]);
            std::uint64_t prefix = 0;
            if (name.size() >= 8) {
                std::memcpy(&prefix, at, 8);
                if constexpr (std::endian::native == std::endian::little)
                    prefix = __builtin_bswap64(prefix);
            } else {
                for (k = 0; k < 8; ++k)
                    prefix = prefix << 8 | (k < name.size() ? static_cast<unsigned char>(at[k]) : 0u);
            }
            keyed_[i] = {prefix, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(name.size()),
                         static_cast<std::uint32_t>(i)};
            offset += name.size();
        }
        std::sort(keyed_.get() + first_[p], keyed_.get() + first_[p + 1],
                  [this](const Keyed& a, const Keyed& b) { return before(a, b); });
    }

    // Once every part is sorted: where each piece begins in each part. The
    // pieces' bounds are keys spread evenly through every part, sorted, and
    // every parts-th of them taken.
    void plan()
    {
        const std::size_t n = parts();
        bounds_.assign(pieces() + 1, {});
        for (std::size_t p = 0; p < n; ++p) {
            bounds_[0][p] = first_[p];
            bounds_[pieces()][p] = first_[p + 1];
        }
        if (pieces() == 1)
            return;
        std::vector<Keyed> samples;
        for (std::size_t p = 0; p < n; ++p)
            if (first_[p + 1] > first_[p])
                for (std::size_t k = 1; k < n; ++k)
                    samples.push_back(keyed_[first_[p] + (first_[p + 1] - first_[p]) * k / n]);
        const auto less = [this](const Keyed& a, const Keyed& b) { return before(a, b); };
        std::sort(samples.begin(), samples.end(), less);
        for (std::size_t t = 1; t < pieces(); ++t)
            for (std::size_t p = 0; p < n; ++p)
                bounds_[t][p] = samples.empty() ? first_[p]
                                                : static_cast<std::size_t>(
                                                      std::lower_bound(keyed_.get() + first_[p], keyed_.get() + first_[p + 1],
                                                                       samples[t * samples.size() / pieces()], less) -
                                                      keyed_.get());
    }

    // The positions of piece t put in order at their places in order.
    void mergePiece(std::size_t t, char* order) const
    {
        const std::size_t n = parts();
        std::size_t heads[nMostParts];
        std::size_t out = 0;
        for (std::size_t p = 0; p < n; ++p) {
            heads[p] = bounds_[t][p];
            out += bounds_[t][p] - first_[p];
        }
        for (;;) {
            std::size_t best = n;
            for (std::size_t p = 0; p < n; ++p)
                if (heads[p] < bounds_[t + 1][p] && (best == n || before(keyed_[heads[p]], keyed_[heads[best]])))
                    best = p;
            if (best == n)
                return;
            std::memcpy(order + 4 * out++, &keyed_[heads[best]++].position, 4);
        }
    }

private:
    struct Keyed {
        std::uint64_t prefix;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t position;
    };
    bool before(const Keyed& a, const Keyed& b) const
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = std::memcmp(folded_.get() + a.offset, folded_.get() + b.offset, std::min(a.length, b.length));
        if (c != 0)
            return c < 0;
        return a.length != b.length ? a.length < b.length : a.position < b.position;
    }

    std::vector<std::size_t> first_;
    std::vector<std::size_t> room_;
    // Neither array is zeroed first: each part writes all of its own.
    std::unique_ptr<Keyed[]> keyed_;
    std::unique_ptr<char[]> folded_;
    std::vector<std::array<std::size_t, nMostParts>> bounds_;  // [piece][part]; pieces() ends each part
};

// The whole order at once, for the reader's check of a file's: in as many
// parts as the threads when large, each part's room summed first.
template <typename NameOf>
std::vector<std::uint32_t> byNameOrder(std::size_t count, NameOf nameOf, unsigned threads = 0)
{
    const std::size_t parts = count >= nSortInParts ? std::min<std::size_t>(threadsFor(threads), nMostParts) : 1;
    std::vector<std::size_t> first(parts + 1);
    std::vector<std::size_t> room(parts + 1);
    for (std::size_t p = 0; p < parts; ++p) {
        first[p + 1] = count * (p + 1) / parts;
        room[p + 1] = room[p];
        for (std::size_t i = first[p]; i < first[p + 1]; ++i)
            room[p + 1] += nameOf(static_cast<std::uint32_t>(i)).size();
    }
    NameOrder names(std::move(first), std::move(room));
    std::vector<std::uint32_t> order(count);
    onThreads(names.parts(), threads, [&](std::size_t p) { names.sortPart(p, nameOf); });
    names.plan();
    onThreads(names.pieces(), threads,
              [&](std::size_t t) { names.mergePiece(t, reinterpret_cast<char*>(order.data())); });
    return order;
}

template <typename NumberOf>
std::vector<std::uint32_t> byNumberOrder(std::size_t count, NumberOf numberOf)
{
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return numberOf(a) < numberOf(b); });
    return order;
}

// Fewer definitions than this are written in one part, on one thread.
constexpr std::size_t nPartsFrom = 4096;

// Records written at their place in the index's bytes, and the texts they
// refer to at theirs: a text is its offset and length in its section.
class RecordWriter {
public:
    RecordWriter(char* at, char* text, std::size_t textAt) : at_(at), text_(text), textAt_(textAt) {}

    void u16(std::uint16_t v) { put(&v, 2); }
    void u32(std::uint32_t v) { put(&v, 4); }
    void u64(std::uint64_t v) { put(&v, 8); }
    void i64(std::int64_t v) { put(&v, 8); }
    void text(std::string_view t)
    {
        u32(static_cast<std::uint32_t>(textAt_));  // text sections' sizes are checked before
        u32(static_cast<std::uint32_t>(t.size()));
        if (!t.empty())  // an empty view may have no bytes at all to copy from
            std::memcpy(text_ + textAt_, t.data(), t.size());
        textAt_ += t.size();
    }

private:
    void put(const void* v, std::size_t n)
    {
        std::memcpy(at_, v, n);
        at_ += n;
    }
    char* at_;
    char* text_;
    std::size_t textAt_;
};

// The sizes of every section, and so where each begins (a multiple of 8).
struct Layout {
    std::uint64_t size[nIndexSections] = {};
    std::uint64_t offset[nIndexSections] = {};
    std::uint64_t total = 0;
};

// The definitions' records and texts written in parts side by side, each at
// the place its records and texts have: a part's text begins where the texts
// of the parts before it end.
struct DefinitionParts {
    std::size_t parts = 1;
    std::vector<std::size_t> first;      // per part, and the end after the last
    std::vector<std::size_t> textStart;  // the same for their texts

    std::size_t start(std::size_t p) const { return first[p]; }
};

template <typename Definitions>
DefinitionParts definitionParts(const Definitions& definitions, std::size_t parts)
{
    DefinitionParts d;
    const std::size_t count = definitions.size();
    d.parts = count >= nPartsFrom ? parts : 1;
    d.first.assign(d.parts + 1, 0);
    d.textStart.assign(d.parts + 1, 0);
    for (std::size_t p = 0; p < d.parts; ++p) {
        d.first[p + 1] = count * (p + 1) / d.parts;
        std::size_t size = 0;
        for (std::size_t i = d.first[p]; i < d.first[p + 1]; ++i)
            size += definitions[i].name.size() + definitions[i].conditions.size();
        d.textStart[p + 1] = d.textStart[p] + size;
    }
    return d;
}

// The parts of rows made in runs of known text sizes: whole runs, about
// parts parts' worth each. Reading every row again only for the sizes of
// its texts took this thread a third of a millisecond before the writing
// could begin (MinGW-w64's folder), rows the threads that made them had just
// summed. Runs that do not add up to the rows are not trusted.
DefinitionParts definitionParts(const HeaderIndexViews& index, std::size_t parts)
{
    const std::size_t count = index.definitions.size();
    std::size_t counted = 0;
    for (const auto& run : index.definitionRuns)
        counted += run.count;
    if (counted != count || count < nPartsFrom)
        return definitionParts(index.definitions, parts);
    DefinitionParts d;
    d.first.push_back(0);
    d.textStart.push_back(0);
    std::size_t rows = 0;
    std::size_t text = 0;
    for (const auto& run : index.definitionRuns) {
        rows += run.count;
        text += run.textSize;
        if (rows >= count * d.first.size() / parts) {
            d.first.push_back(rows);
            d.textStart.push_back(text);
        }
    }
    d.parts = d.first.size() - 1;
    return d;
}

DefinitionParts definitionParts(const HeaderIndex& index, std::size_t parts)
{
    return definitionParts(index.definitions, parts);
}

template <typename Stored>
Layout layoutOf(const Stored& stored, const DefinitionParts& definitionText)
{
    const auto& index = stored.index;
    Layout l;
    l.size[sKey] = stored.key.size();
    l.size[sStamps] = stored.stamps.size() * nStampRecord;
    for (const SourceStamp& s : stored.stamps)
        l.size[sStampText] += s.path.size();
    l.size[sFiles] = index.files.size() * nFileRecord;
    l.size[sProblems] = index.problems.size() * nProblemRecord;
    for (const std::string& f : index.files)
        l.size[sCommonText] += f.size();
    for (const IncludeProblem& p : index.problems)
        l.size[sCommonText] += p.name.size() + p.detail.size();
    l.size[sMessages] = index.messages.size() * nMessageRecord;
    l.size[sMessagesByNumber] = index.messages.size() * 4;
    l.size[sMessagesByName] = index.messages.size() * 4;
    for (const auto& m : index.messages)
        l.size[sMessageText] += m.name.size() + m.conditions.size();
    l.size[sDefinitions] = index.definitions.size() * nDefinitionRecord;
    l.size[sDefinitionsByName] = index.definitions.size() * 4;
    l.size[sDefinitionText] = definitionText.textStart.back();
    for (const auto& u : index.unvalued)
        l.size[sDefinitionText] += u.name.size() + u.why.size();
    l.size[sUnvalued] = index.unvalued.size() * nUnvaluedRecord;
    if (stored.table) {
        l.size[sTable] = (stored.table->entries.size() + 1) * nTableRecord;
        l.size[sTableText] = stored.table->header.size();
        for (const auto& entry : stored.table->entries)
            l.size[sTableText] += entry.second.size();
    }
    for (const std::size_t s : {sStampText, sCommonText, sMessageText, sDefinitionText, sTableText})
        narrow(l.size[s]);
    std::uint64_t at = nHeaderSize + nDirectorySize;
    for (std::size_t s = 0; s < nIndexSections; ++s) {
        l.offset[s] = at;
        at += (l.size[s] + 7) & ~std::uint64_t{7};
    }
    l.total = at;
    return l;
}

// Bytes final before the rest handed to early as soon as they are final, by
// the thread that made them; when another is handing some over, they are
// left to it, and it hands them over too before it goes back to its tasks.
// So one thread at a time writes (the kernel takes a file's writes one at a
// time: 2 ms for MinGW-w64's 6.7 MB) while the others go on making the rest,
// and the writing begins with the first bytes made, not after the last.
class EarlyParts {
public:
    explicit EarlyParts(const EarlyBytes& early) : early_(early) { pending_.reserve(32); }

    void operator()(std::size_t offset, std::string_view bytes)
    {
        if (!early_ || bytes.empty())
            return;
        std::unique_lock lock(lock_);
        pending_.emplace_back(offset, bytes);
        if (handing_)
            return;
        handing_ = true;
        struct Done {
            EarlyParts& parts;
            std::unique_lock<std::mutex>& lock;
            ~Done()
            {
                if (!lock.owns_lock())
                    lock.lock();
                parts.handing_ = false;
            }
        } done{*this, lock};
        while (!pending_.empty()) {
            std::vector<std::pair<std::size_t, std::string_view>> now;
            now.swap(pending_);
            lock.unlock();
            for (const auto& [at, part] : now)
                early_(at, part);
            lock.lock();
        }
    }

private:
    const EarlyBytes& early_;
    std::mutex lock_;
    std::vector<std::pair<std::size_t, std::string_view>> pending_;
    bool handing_ = false;  // the lock's
};

// The index's bytes: every section's size known first, then the sections
// written straight into their places, each byte once: no section is made
// apart and copied after, and no page is zeroed first. One plan of tasks on
// as many threads as asked, none of which starts threads of its own, taken
// in this order: the messages' records and orders and the small sections;
// the definitions' records and texts in parts (most of the file, handed to
// early part by part as each is written, while the rest is made); the
// definitions' names folded and sorted in the same parts; the sorted parts
// merged into the definitions' order by name in as many pieces, straight
// into its section. Each task sums the sections it wrote whole and writes
// their padding; the last of the tasks that share the definitions' sections
// sums those. Then the header.
template <typename Stored>
IndexBytes encodeStored(const Stored& stored, const EarlyBytes& earlyBytes, unsigned threads)
{
    const auto& index = stored.index;
    threads = threadsFor(threads);
    const DefinitionParts definitionText = definitionParts(index, std::min<std::size_t>(threads, nMostParts));
    const Layout layout = layoutOf(stored, definitionText);
    IndexBytes out(layout.total);
    char* const base = out.data();
    auto at = [&](std::size_t s) { return base + layout.offset[s]; };
    auto end = [&](std::size_t s) { return s + 1 < nIndexSections ? layout.offset[s + 1] : layout.total; };
    auto records = [&](std::size_t s, std::size_t textSection, std::size_t textAt = 0) {
        return RecordWriter(at(s), at(textSection), textAt);
    };
    // Each section's padding to its multiple of 8, by the task that writes it.
    auto pad = [&](std::size_t s) { std::memset(at(s) + layout.size[s], 0, end(s) - layout.offset[s] - layout.size[s]); };
    auto putOrder = [&](std::size_t s, const std::vector<std::uint32_t>& order) {
        if (!order.empty())
            std::memcpy(at(s), order.data(), order.size() * 4);
    };

    std::uint64_t sums[nIndexSections];
    auto sum = [&](std::size_t s) { sums[s] = sumOfBytes(std::string_view(at(s), layout.size[s])); };
    std::atomic<std::size_t> definitionWriters{definitionText.parts + 1};  // the parts, and the unvalued's
    EarlyParts early(earlyBytes);
    // Sections first to last, with their padding, final.
    auto written = [&](std::size_t first, std::size_t last) {
        early(layout.offset[first], std::string_view(at(first), end(last) - layout.offset[first]));
    };
    auto definitionsWritten = [&] {
        if (definitionWriters.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            sum(sDefinitions);
            sum(sDefinitionText);
        }
    };
    auto definitionName = [&](std::uint32_t i) -> std::string_view { return index.definitions[i].name; };
    NameOrder definitionNames(definitionText.first, definitionText.textStart);

    const std::size_t parts = definitionText.parts;
    enum Task : std::size_t { messagesByName, messages, messagesByNumber, small, tasks };
    // The merge's pieces wait for the last sorted part, which plans them:
    // the threads that take them are those already running, with nothing
    // else left to take, so none is parked and woken again in between. Tasks
    // are taken in their order, so every sort has begun before a piece is
    // taken; should one fail, the pieces give up.
    enum Sorted : int { sorting, planned, failed };
    std::atomic<int> sorted{sorting};
    std::atomic<std::size_t> sortsLeft{parts};
    // In this order: the small tasks, the definitions' parts, their sorts,
    // the merge's pieces.
    onThreads(tasks + 3 * parts, threads, [&](std::size_t task) {
        if (task >= tasks + 2 * parts) {
            sorted.wait(sorting, std::memory_order_acquire);
            if (sorted.load(std::memory_order_acquire) == planned)
                definitionNames.mergePiece(task - tasks - 2 * parts, at(sDefinitionsByName));
            return;
        }
        if (task >= tasks + parts) {
            try {
                definitionNames.sortPart(task - tasks - parts, definitionName);
                if (sortsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    definitionNames.plan();
                    pad(sDefinitionsByName);
                    sorted.store(planned, std::memory_order_release);
                    sorted.notify_all();
                }
            } catch (...) {
                sorted.store(failed, std::memory_order_release);
                sorted.notify_all();
                throw;
            }
            return;
        }
        if (task >= tasks) {
            const std::size_t p = task - tasks;
            const std::size_t first = definitionText.start(p);
            const std::size_t last = definitionText.start(p + 1);
            RecordWriter w(at(sDefinitions) + first * nDefinitionRecord, at(sDefinitionText), definitionText.textStart[p]);
            for (std::size_t i = first; i < last; ++i) {
                const auto& d = index.definitions[i];
                w.text(d.name);
                w.u32(narrow(d.place.file));
                w.u32(d.place.line);
                w.text(d.conditions);
                w.i64(d.value);
            }
            definitionsWritten();
            early(layout.offset[sDefinitions] + first * nDefinitionRecord,
                  std::string_view(at(sDefinitions) + first * nDefinitionRecord, (last - first) * nDefinitionRecord));
            early(layout.offset[sDefinitionText] + definitionText.textStart[p],
                  std::string_view(at(sDefinitionText) + definitionText.textStart[p],
                                   definitionText.textStart[p + 1] - definitionText.textStart[p]));
            return;
        }
        switch (task) {
        case messagesByName: {
            NameOrder names({0, index.messages.size()}, {0, layout.size[sMessageText]});
            names.sortPart(0, [&](std::uint32_t i) -> std::string_view { return index.messages[i].name; });
            names.plan();
            names.mergePiece(0, at(sMessagesByName));
            pad(sMessagesByName);
            sum(sMessagesByName);
            written(sMessagesByName, sMessagesByName);
            return;
        }
        case messagesByNumber:
            putOrder(sMessagesByNumber,
                     byNumberOrder(index.messages.size(), [&](std::uint32_t i) { return index.messages[i].number; }));
            pad(sMessagesByNumber);
            sum(sMessagesByNumber);
            written(sMessagesByNumber, sMessagesByNumber);
            return;
        case messages: {
            RecordWriter w = records(sMessages, sMessageText);
            for (const auto& m : index.messages) {
                w.text(m.name);
                w.u32(narrow(m.place.file));
                w.u32(m.place.line);
                w.text(m.conditions);
                w.u16(m.number);
                w.u16(0);
                w.u32(0);
            }
            pad(sMessages);
            pad(sMessageText);
            sum(sMessages);
            sum(sMessageText);
            written(sMessages, sMessages);
            written(sMessageText, sMessageText);
            return;
        }
        default: {  // small
            std::memcpy(at(sKey), stored.key.data(), stored.key.size());
            RecordWriter stamps = records(sStamps, sStampText);
            for (const SourceStamp& s : stored.stamps) {
                stamps.u32(static_cast<std::uint32_t>(s.kind));
                stamps.u32(0);
                stamps.u64(s.id.device);
                stamps.u64(s.id.inode);
                stamps.u64(s.size);
                stamps.i64(s.modifiedNs);
                stamps.text(s.path);
            }
            RecordWriter files = records(sFiles, sCommonText);
            std::size_t commonAt = 0;
            for (const std::string& f : index.files) {
                files.text(f);
                commonAt += f.size();
            }
            RecordWriter problems = records(sProblems, sCommonText, commonAt);
            for (const IncludeProblem& p : index.problems) {
                problems.u32(static_cast<std::uint32_t>(p.kind));
                problems.u32(p.angled ? 1 : 0);
                problems.u32(p.file == IncludeProblem::none ? nNoFile : narrow(p.file));
                problems.u32(p.line);
                problems.text(p.name);
                problems.text(p.detail);
            }
            for (const std::size_t s : {sKey, sStamps, sStampText, sFiles, sProblems, sCommonText}) {
                pad(s);
                sum(s);
            }
            written(sKey, sCommonText);
            // The unvalued names and reasons follow the definitions' texts.
            RecordWriter unvalued = records(sUnvalued, sDefinitionText, definitionText.textStart.back());
            for (const auto& u : index.unvalued) {
                unvalued.text(u.name);
                unvalued.u32(narrow(u.place.file));
                unvalued.u32(u.place.line);
                unvalued.text(u.why);
            }
            if (stored.table) {
                RecordWriter table = records(sTable, sTableText);
                table.text(stored.table->header);
                table.u32(narrow(stored.table->entries.size()));
                table.u32(0);
                for (const auto& [number, name] : stored.table->entries) {
                    table.text(name);
                    table.u32(number);
                    table.u32(0);
                }
            }
            for (const std::size_t s : {sDefinitions, sDefinitionText, sUnvalued, sTable, sTableText})
                pad(s);
            for (const std::size_t s : {sUnvalued, sTable, sTableText})
                sum(s);
            definitionsWritten();
            // From the unvalued's texts to the end.
            const std::size_t tail = layout.offset[sDefinitionText] + definitionText.textStart.back();
            early(tail, std::string_view(base + tail, layout.total - tail));
            return;
        }
        }
    });

    sum(sDefinitionsByName);

    std::memcpy(base, nMagic, 8);
    RecordWriter head(base + 8, nullptr, 0);
    head.u32(nIndexFormat);
    head.u32(nByteOrder);
    head.u64(layout.total);
    head.u32(nIndexSections);
    head.u32(0);
    head.u64(0);  // the sum, below
    head.u64(0);
    for (std::size_t s = 0; s < nIndexSections; ++s) {
        head.u64(layout.offset[s]);
        head.u64(layout.size[s]);
        head.u64(sums[s]);
    }
    const std::uint64_t headSum = sumOfBytes(std::string_view(base, nHeaderSize + nDirectorySize));
    std::memcpy(base + 32, &headSum, 8);
    return out;
}

}  // namespace

std::uint64_t sumOfBytes(std::string_view bytes) { return hashOfBytes(bytes); }

IndexBytes encodeIndexBytes(const StoredIndex& stored, unsigned threads) { return encodeStored(stored, {}, threads); }

IndexBytes encodeIndexBytes(const StoredIndexViews& stored, const EarlyBytes& early, unsigned threads)
{
    return encodeStored(stored, early, threads);
}

std::string encodeIndex(const StoredIndex& stored) { return std::string(encodeStored(stored, {}, 0).view()); }

// ---- reading

IndexView IndexView::open(std::string_view bytes, bool checkSums)
{
    IndexView view(bytes, checkSums);
    if (bytes.size() < 8 || std::memcmp(bytes.data(), nMagic, 8) != 0)
        throw IndexRefused("not a msgscout index");
    if (bytes.size() < nHeaderSize + nDirectorySize)
        throw IndexRefused("cut short");
    auto headU32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto headU64 = [&](std::size_t at) {
        std::uint64_t v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    if (headU32(12) != nByteOrder)
        throw IndexRefused("written on a machine of another byte order");
    if (headU32(8) != nIndexFormat)
        throw IndexRefused(headU32(8) < nIndexFormat ? "an older format" : "a newer format");
    if (headU64(16) != bytes.size())
        throw IndexRefused(headU64(16) > bytes.size() ? "cut short" : "longer than it says");
    if (headU32(24) != nIndexSections)
        throw IndexRefused("damaged (sections)");
    if (checkSums) {
        std::string head(bytes.substr(0, nHeaderSize + nDirectorySize));
        std::memset(head.data() + 32, 0, 8);
        if (sumOfBytes(head) != headU64(32))
            throw IndexRefused("damaged (header)");
    }
    for (std::size_t s = 0; s < nIndexSections; ++s) {
        Section& sec = view.sections_[s];
        sec.offset = headU64(nHeaderSize + s * 24);
        sec.size = headU64(nHeaderSize + s * 24 + 8);
        sec.sum = headU64(nHeaderSize + s * 24 + 16);
        if (sec.offset % 8 != 0 || sec.offset < nHeaderSize + nDirectorySize || sec.offset > bytes.size() ||
            sec.size > bytes.size() - sec.offset)
            throw IndexRefused("damaged (a section outside the file)");
    }
    const std::pair<std::size_t, std::size_t> records[] = {
        {sStamps, nStampRecord},   {sFiles, nFileRecord},           {sProblems, nProblemRecord},
        {sMessages, nMessageRecord}, {sMessagesByNumber, 4},         {sMessagesByName, 4},
        {sDefinitions, nDefinitionRecord}, {sDefinitionsByName, 4}, {sUnvalued, nUnvaluedRecord},
        {sTable, nTableRecord},
    };
    for (const auto& [s, size] : records)
        if (view.sections_[s].size % size != 0)
            throw IndexRefused("damaged (a table of part records)");
    if (view.count(sMessagesByNumber, 4) != view.messageCount() ||
        view.count(sMessagesByName, 4) != view.messageCount() ||
        view.count(sDefinitionsByName, 4) != view.definitionCount())
        throw IndexRefused("damaged (an order of another length)");
    if (view.hasTable() && view.u32(sTable, 8) != view.count(sTable, nTableRecord) - 1)
        throw IndexRefused("damaged (a table of another length)");
    if (checkSums)
        for (std::size_t s = 0; s < nIndexSections; ++s)
            if (s != sDefinitions && s != sDefinitionsByName && s != sDefinitionText && s != sUnvalued &&
                sumOfBytes(view.section(s)) != view.sections_[s].sum)
                throw IndexRefused("damaged (sum)");
    return view;
}

void IndexView::checkDefinitionSums() const
{
    if (definitionsChecked_ || !checkSums_)
        return;
    for (const std::size_t s : {sDefinitions, sDefinitionsByName, sDefinitionText, sUnvalued})
        if (sumOfBytes(section(s)) != sections_[s].sum)
            throw IndexRefused("damaged (sum)");
    definitionsChecked_ = true;
}

std::string_view IndexView::section(std::size_t s) const
{
    return bytes_.substr(sections_[s].offset, sections_[s].size);
}

std::size_t IndexView::count(std::size_t s, std::size_t recordSize) const { return sections_[s].size / recordSize; }

std::uint32_t IndexView::u32(std::size_t s, std::size_t at) const
{
    if (at + 4 > sections_[s].size)
        throw IndexRefused("damaged (a record outside its table)");
    std::uint32_t v;
    std::memcpy(&v, bytes_.data() + sections_[s].offset + at, 4);
    return v;
}

std::uint64_t IndexView::u64(std::size_t s, std::size_t at) const
{
    if (at + 8 > sections_[s].size)
        throw IndexRefused("damaged (a record outside its table)");
    std::uint64_t v;
    std::memcpy(&v, bytes_.data() + sections_[s].offset + at, 8);
    return v;
}

std::string_view IndexView::text(std::size_t textSection, std::size_t s, std::size_t at) const
{
    const std::uint64_t offset = u32(s, at);
    const std::uint64_t length = u32(s, at + 4);
    if (offset + length > sections_[textSection].size)
        throw IndexRefused("damaged (a text outside its part)");
    return section(textSection).substr(offset, length);
}

std::string_view IndexView::key() const { return section(sKey); }

std::size_t IndexView::stampCount() const { return count(sStamps, nStampRecord); }

IndexView::StampView IndexView::stampView(std::size_t i) const
{
    const std::size_t at = i * nStampRecord;
    const std::uint32_t kind = u32(sStamps, at);
    if (kind > 2)
        throw IndexRefused("damaged (a stamp of no kind)");
    return {static_cast<SourceStamp::Kind>(kind), text(sStampText, sStamps, at + 40),
            FileIdentity{u64(sStamps, at + 8), u64(sStamps, at + 16)}, u64(sStamps, at + 24),
            static_cast<long long>(u64(sStamps, at + 32))};
}

SourceStamp IndexView::stamp(std::size_t i) const
{
    const StampView v = stampView(i);
    return {v.kind, std::string(v.path), v.id, v.size, v.modifiedNs};
}

std::size_t IndexView::fileCount() const { return count(sFiles, nFileRecord); }

std::string_view IndexView::file(std::size_t i) const
{
    if (i >= fileCount())
        throw IndexRefused("damaged (a file number out of range)");
    return text(sCommonText, sFiles, i * nFileRecord);
}

std::vector<std::string> IndexView::files() const
{
    std::vector<std::string> all;
    for (std::size_t i = 0; i < fileCount(); ++i)
        all.emplace_back(file(i));
    return all;
}

std::vector<IncludeProblem> IndexView::problems() const
{
    std::vector<IncludeProblem> all;
    for (std::size_t i = 0; i < count(sProblems, nProblemRecord); ++i) {
        const std::size_t at = i * nProblemRecord;
        IncludeProblem p;
        const std::uint32_t kind = u32(sProblems, at);
        if (kind > static_cast<std::uint32_t>(IncludeProblem::Kind::unclosed))
            throw IndexRefused("damaged (a problem of no kind)");
        p.kind = static_cast<IncludeProblem::Kind>(kind);
        p.angled = u32(sProblems, at + 4) != 0;
        const std::uint32_t fileNumber = u32(sProblems, at + 8);
        if (fileNumber != nNoFile && fileNumber >= fileCount())
            throw IndexRefused("damaged (a file number out of range)");
        p.file = fileNumber == nNoFile ? IncludeProblem::none : fileNumber;
        p.line = u32(sProblems, at + 12);
        p.name = std::string(text(sCommonText, sProblems, at + 16));
        p.detail = std::string(text(sCommonText, sProblems, at + 24));
        all.push_back(std::move(p));
    }
    return all;
}

std::size_t IndexView::messageCount() const { return count(sMessages, nMessageRecord); }

std::string_view IndexView::messageName(std::size_t i) const
{
    return text(sMessageText, sMessages, i * nMessageRecord);
}

IndexedMessage IndexView::message(std::size_t i) const
{
    const std::size_t at = i * nMessageRecord;
    IndexedMessage m;
    m.name = std::string(messageName(i));
    m.place.file = u32(sMessages, at + 8);
    if (m.place.file >= fileCount())
        throw IndexRefused("damaged (a file number out of range)");
    m.place.line = u32(sMessages, at + 12);
    m.conditions = std::string(text(sMessageText, sMessages, at + 16));
    m.number = static_cast<WORD>(u32(sMessages, at + 24) & 0xFFFF);
    return m;
}

std::vector<std::size_t> IndexView::messagesNumbered(WORD number) const
{
    const std::size_t n = messageCount();
    auto numberAt = [&](std::size_t k) {
        const std::uint32_t i = u32(sMessagesByNumber, k * 4);
        if (i >= n)
            throw IndexRefused("damaged (a position out of range)");
        return static_cast<WORD>(u32(sMessages, i * nMessageRecord + 24) & 0xFFFF);
    };
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (numberAt(mid) < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::vector<std::size_t> found;
    for (; lo < n && numberAt(lo) == number; ++lo)
        found.push_back(u32(sMessagesByNumber, lo * 4));
    return found;
}

std::pair<std::size_t, std::size_t> IndexView::byNameRange(std::size_t order, std::size_t records,
                                                           std::size_t textSection, std::string_view folded,
                                                           bool prefix) const
{
    const std::size_t n = sections_[order].size / 4;
    const std::size_t recordCount = sections_[records].size / (records == sMessages ? nMessageRecord : nDefinitionRecord);
    const std::size_t recordSize = records == sMessages ? nMessageRecord : nDefinitionRecord;
    auto nameAt = [&](std::size_t k) {
        const std::uint32_t i = u32(order, k * 4);
        if (i >= recordCount)
            throw IndexRefused("damaged (a position out of range)");
        std::string_view name = text(textSection, records, i * recordSize);
        if (prefix && name.size() > folded.size())
            name = name.substr(0, folded.size());
        return name;
    };
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compareFolded(nameAt(mid), folded) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t end = lo;
    while (end < n && compareFolded(nameAt(end), folded) == 0)
        ++end;
    return {lo, end};
}

std::vector<std::size_t> IndexView::beginningWith(std::size_t order, std::size_t records, std::size_t textSection,
                                                 std::string_view prefix) const
{
    const auto [first, last] = byNameRange(order, records, textSection, prefix, true);
    std::vector<std::size_t> found;
    for (std::size_t k = first; k < last; ++k)
        found.push_back(u32(order, k * 4));
    return found;
}

std::vector<std::size_t> IndexView::messagesBeginning(std::string_view prefix) const
{
    return beginningWith(sMessagesByName, sMessages, sMessageText, prefix);
}

std::size_t IndexView::definitionCount() const { return count(sDefinitions, nDefinitionRecord); }

IndexedDefinition IndexView::definition(std::size_t i) const
{
    checkDefinitionSums();
    const std::size_t at = i * nDefinitionRecord;
    IndexedDefinition d;
    d.name = std::string(text(sDefinitionText, sDefinitions, at));
    d.place.file = u32(sDefinitions, at + 8);
    if (d.place.file >= fileCount())
        throw IndexRefused("damaged (a file number out of range)");
    d.place.line = u32(sDefinitions, at + 12);
    d.conditions = std::string(text(sDefinitionText, sDefinitions, at + 16));
    d.value = static_cast<std::int64_t>(u64(sDefinitions, at + 24));
    return d;
}

std::string_view IndexView::definitionName(std::size_t i) const
{
    checkDefinitionSums();
    return text(sDefinitionText, sDefinitions, i * nDefinitionRecord);
}

std::vector<std::size_t> IndexView::definitionsBeginning(std::string_view prefix) const
{
    checkDefinitionSums();
    return beginningWith(sDefinitionsByName, sDefinitions, sDefinitionText, prefix);
}

std::vector<std::size_t> IndexView::definitionsNamed(std::string_view name) const
{
    checkDefinitionSums();
    const auto [first, last] = byNameRange(sDefinitionsByName, sDefinitions, sDefinitionText, name, false);
    std::vector<std::size_t> found;
    for (std::size_t k = first; k < last; ++k) {
        const std::uint32_t i = u32(sDefinitionsByName, k * 4);
        if (text(sDefinitionText, sDefinitions, i * nDefinitionRecord) == name)
            found.push_back(i);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<UnvaluedMessage> IndexView::unvalued() const
{
    checkDefinitionSums();
    std::vector<UnvaluedMessage> all;
    for (std::size_t i = 0; i < count(sUnvalued, nUnvaluedRecord); ++i) {
        const std::size_t at = i * nUnvaluedRecord;
        UnvaluedMessage u;
        u.name = std::string(text(sDefinitionText, sUnvalued, at));
        u.place.file = u32(sUnvalued, at + 8);
        if (u.place.file >= fileCount())
            throw IndexRefused("damaged (a file number out of range)");
        u.place.line = u32(sUnvalued, at + 12);
        u.why = std::string(text(sDefinitionText, sUnvalued, at + 16));
        all.push_back(std::move(u));
    }
    return all;
}

bool IndexView::hasTable() const { return sections_[sTable].size != 0; }

std::string_view IndexView::tableHeader() const { return text(sTableText, sTable, 0); }

std::size_t IndexView::tableCount() const { return hasTable() ? count(sTable, nTableRecord) - 1 : 0; }

std::pair<WORD, std::string_view> IndexView::tableEntry(std::size_t i) const
{
    const std::size_t at = (i + 1) * nTableRecord;
    const std::uint32_t number = u32(sTable, at + 8);
    if (number > 0xFFFF)
        throw IndexRefused("damaged (a table entry's number)");
    return {static_cast<WORD>(number), text(sTableText, sTable, at)};
}

StoredIndex decodeIndex(std::string_view bytes, bool checkSums)
{
    const IndexView view = IndexView::open(bytes, checkSums);
    StoredIndex stored;
    stored.key = std::string(view.key());
    for (std::size_t i = 0; i < view.stampCount(); ++i)
        stored.stamps.push_back(view.stamp(i));
    HeaderIndex& index = stored.index;
    index.files = view.files();
    index.problems = view.problems();
    for (std::size_t i = 0; i < view.messageCount(); ++i)
        index.messages.push_back(view.message(i));
    for (std::size_t i = 0; i < view.definitionCount(); ++i)
        index.definitions.push_back(view.definition(i));
    index.unvalued = view.unvalued();
    if (view.hasTable()) {
        KeptTable& table = stored.table.emplace();
        table.header = std::string(view.tableHeader());
        for (std::size_t i = 0; i < view.tableCount(); ++i) {
            const auto [number, name] = view.tableEntry(i);
            table.entries.emplace_back(number, std::string(name));
        }
        if (view.u32(sTable, 12) != 0)
            throw IndexRefused("damaged (padding)");
        for (std::size_t i = 1; i <= view.tableCount(); ++i)
            if (view.u32(sTable, i * nTableRecord + 12) != 0)
                throw IndexRefused("damaged (padding)");
    }
    // The orders must be exactly those the writer makes, or a search in them
    // would answer otherwise than the records say; the padding zero, as
    // written, so that equal indexes are equal bytes.
    auto order = [&](std::size_t s) {
        std::vector<std::uint32_t> o(view.sections_[s].size / 4);
        if (!o.empty())
            std::memcpy(o.data(), view.section(s).data(), o.size() * 4);
        return o;
    };
    const auto& messages = index.messages;
    if (order(sMessagesByNumber) !=
            byNumberOrder(messages.size(), [&](std::uint32_t i) { return messages[i].number; }) ||
        order(sMessagesByName) !=
            byNameOrder(messages.size(), [&](std::uint32_t i) -> std::string_view { return messages[i].name; }) ||
        order(sDefinitionsByName) != byNameOrder(index.definitions.size(), [&](std::uint32_t i) -> std::string_view {
            return index.definitions[i].name;
        }))
        throw IndexRefused("damaged (an order)");
    for (std::size_t i = 0; i < view.stampCount(); ++i)
        if (view.u32(sStamps, i * nStampRecord + 4) != 0)
            throw IndexRefused("damaged (padding)");
    for (std::size_t i = 0; i < view.messageCount(); ++i)
        if (view.u32(sMessages, i * nMessageRecord + 24) > 0xFFFF || view.u32(sMessages, i * nMessageRecord + 28) != 0)
            throw IndexRefused("damaged (padding)");
    for (std::size_t i = 0; i < view.count(sProblems, nProblemRecord); ++i)
        if (view.u32(sProblems, i * nProblemRecord + 4) > 1)
            throw IndexRefused("damaged (a flag)");
    return stored;
}

bool sameStoredIndex(const StoredIndex& a, const StoredIndex& b)
{
    auto problem = [](const IncludeProblem& p) { return std::tie(p.kind, p.name, p.angled, p.file, p.line, p.detail); };
    auto message = [](const IndexedMessage& m) {
        return std::tie(m.name, m.number, m.place.file, m.place.line, m.conditions);
    };
    auto definition = [](const IndexedDefinition& d) {
        return std::tie(d.name, d.value, d.place.file, d.place.line, d.conditions);
    };
    auto unvalued = [](const UnvaluedMessage& u) { return std::tie(u.name, u.place.file, u.place.line, u.why); };
    auto same = [](const auto& x, const auto& y, auto fields) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [&](const auto& p, const auto& q) { return fields(p) == fields(q); });
    };
    return a.key == b.key && a.stamps == b.stamps && a.index.files == b.index.files &&
           same(a.index.problems, b.index.problems, problem) && same(a.index.messages, b.index.messages, message) &&
           same(a.index.definitions, b.index.definitions, definition) &&
           same(a.index.unvalued, b.index.unvalued, unvalued) && a.table == b.table;
}
