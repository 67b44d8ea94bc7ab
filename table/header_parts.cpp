// The header scan over a file that can be read at any offset, or a header
// held in memory: the text is cut into parts at line starts, the parts are
// searched side by side in large blocks, looking only at the '#' bytes, and
// what they found is filed in the file's order.
#include "table/header_parts.h"

#include <string.h>  // memrchr

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "table/char_class.h"
#include "table/header_parts_guard.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/piece_match.h"
#include "table/sorted_runs.h"
#include "table/text_reader.h"
#include "table/word_map.h"

namespace {

constexpr std::size_t nMaxPiece = TextReader::nMaxPiece;
// What a block is read with beyond its own bytes: the text of a piece that
// starts in the block, and the 0x1A that may end it, lie within.
constexpr std::size_t nLookahead = nMaxPiece + 1;
// How far past a cut the line start is looked for before the cut is dropped
// (a header with such long lines is searched in fewer parts).
constexpr std::size_t nCutWindow = 64 * 1024;
// Parts enough for any number of threads, few enough that offsets times cuts
// stay well inside 64 bits.
constexpr std::uint64_t nMaxCuts = 4096;

// Bytes of the header at an offset: a view of memory, or read into a buffer.
class Bytes {
public:
    virtual ~Bytes() = default;
    // size bytes from offset, fewer only at the end; valid until the next call.
    virtual std::string_view at(std::uint64_t offset, std::size_t size) = 0;
};

class MemoryBytes : public Bytes {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::string_view at(std::uint64_t offset, std::size_t size) override
    {
        return offset >= bytes_.size() ? std::string_view() : bytes_.substr(static_cast<std::size_t>(offset), size);
    }

private:
    std::string_view bytes_;
};

class FileBytes : public Bytes {
public:
    FileBytes(ByteSource& source, std::uint64_t fileSize) : source_(source), fileSize_(fileSize) {}
    std::string_view at(std::uint64_t offset, std::size_t size) override
    {
        if (offset >= fileSize_)
            return {};
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, fileSize_ - offset));
        if (capacity_ < size) {
            buffer_.reset(new char[size]);
            capacity_ = size;
        }
        std::size_t got = 0;
        while (got < size) {
            const std::size_t n = source_.readAt(buffer_.get() + got, size - got, offset + got);
            if (n == 0)
                break;  // the file became shorter: its end is here
            got += n;
        }
        return std::string_view(buffer_.get(), got);
    }

private:
    ByteSource& source_;
    std::uint64_t fileSize_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

struct Found {
    std::uint32_t name;    // where the full name (msgType and the name) starts in the part's names
    std::uint16_t length;  // of the full name; a name lies within one piece, so it is short
    WORD id;
};

struct FoundInclude {
    std::size_t beforeFound;  // how many of the part's finds come before it
    std::uint32_t name;
    std::uint16_t length;
    bool angled;
};

struct Part {
    std::uint64_t begin = 0;  // a line start
    std::uint64_t end = 0;    // the next part's begin
    bool endsText = false;    // a 0x1A, or the end of the file, came before end
    std::vector<Found> found;
    std::vector<FoundInclude> includes;  // only when they are asked for
    std::string names;        // copied out of the blocks, which are reused

    std::string_view fullNameOf(const Found& find) const
    {
        return std::string_view(names).substr(find.name, find.length);
    }
    std::string_view nameOf(const Found& find) const { return fullNameOf(find).substr(msgType.size()); }
    std::exception_ptr error;
};

// Whether the piece at piece, of size bytes, plainly makes no entry: most
// lines that begin with '#' (#ifndef, #endif, a #define of another prefix)
// are told by their first eleven bytes, where matchPiece would go through
// them a byte at a time. Anything less plain (more white space, a short
// piece) is left to matchPiece.
bool plainlyNoEntry(const char* piece, std::size_t size)
{
    static constexpr char kDefine[] = "#define";
    constexpr std::size_t nDefine = sizeof kDefine - 1;
    if (size < nDefine + 1 + msgType.size())
        return false;
    if (std::memcmp(piece, kDefine, nDefine) != 0)
        return true;  // no "#define": no entry, whatever follows
    std::size_t at = nDefine;
    if (isWhite(static_cast<unsigned char>(piece[at]))) {
        if (piece[at] != ' ' && piece[at] != '\t')
            return false;
        ++at;
        if (isWhite(static_cast<unsigned char>(piece[at])))
            return false;
    }
    // The prefix must follow the white space here, and it does not.
    return std::memcmp(piece + at, msgType.data(), msgType.size()) != 0;
}

// The '#' bytes from begin to end, in order, one memchr each: for a
// processor without AVX2.
class PlainHashes {
public:
    // The block's 0x1A is looked for by a pass of its own, before the search.
    static constexpr bool notesEof = false;
    PlainHashes(const char* begin, const char* end) : p_(begin), end_(end) {}
    const char* next()
    {
        if (p_ >= end_)
            return nullptr;
        const auto* hash = static_cast<const char*>(std::memchr(p_, '#', static_cast<std::size_t>(end_ - p_)));
        p_ = hash == nullptr ? end_ : hash + 1;
        return hash;
    }

private:
    const char* p_;
    const char* end_;
};

#if defined(__x86_64__)
// The same, 64 bytes compared at a time and the '#' taken from the bits of
// the comparison: a '#' every few hundred bytes then costs a bit cleared, not
// a call of memchr with its own start and end. The same bytes are compared
// with 0x1A too, and whether one was met is noted: the block is then
// searched again as far as its text goes. A 0x1A is rare (at most one a
// file), and a pass of its own over every block to find it first was a tenth
// of a large header's scan.
class Avx2Hashes {
public:
    static constexpr bool notesEof = true;
    [[gnu::target("avx2")]] Avx2Hashes(const char* begin, const char* end)
        : chunk_(begin), end_(end), eofs_(_mm256_setzero_si256()), mask_(begin < end ? maskAt(begin) : 0)
    {
    }
    // Whether a 0x1A is among the bytes searched (all from begin to end,
    // once next() has given nullptr).
    [[gnu::target("avx2")]] bool metEof() const { return tailEof_ || !_mm256_testz_si256(eofs_, eofs_); }
    [[gnu::target("avx2")]] const char* next()
    {
        while (mask_ == 0) {
            if (end_ - chunk_ <= 64)
                return nullptr;  // (the pointer is not moved past the end)
            chunk_ += 64;
            mask_ = maskAt(chunk_);
        }
        const char* hash = chunk_ + std::countr_zero(mask_);
        mask_ &= mask_ - 1;
        return hash;
    }

private:
    // The '#' among the 64 bytes from at, none at or past end_ (where the
    // memory may end too: the last bytes are looked at one by one).
    [[gnu::target("avx2")]] std::uint64_t maskAt(const char* at)
    {
        if (end_ - at >= 64) {
            const __m256i hashes = _mm256_set1_epi8('#');
            const __m256i eof = _mm256_set1_epi8(0x1A);
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
            eofs_ = _mm256_or_si256(eofs_, _mm256_or_si256(_mm256_cmpeq_epi8(low, eof), _mm256_cmpeq_epi8(high, eof)));
            const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, hashes)));
            const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, hashes)));
            return lowBits | static_cast<std::uint64_t>(highBits) << 32;
        }
        std::uint64_t bits = 0;
        for (std::ptrdiff_t i = 0; i < end_ - at; ++i) {
            bits |= static_cast<std::uint64_t>(at[i] == '#') << i;
            tailEof_ |= at[i] == 0x1A;
        }
        return bits;
    }

    const char* chunk_;
    const char* end_;
    __m256i eofs_;
    bool tailEof_ = false;
    std::uint64_t mask_;
};

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The pieces of the part that begin with '#' and match, in order. A '#'
// starts a piece when its distance to the start of its line is a multiple of
// nMaxPiece: inside a line every byte is one character, as a CR LF can only
// end it. The line start is searched back only to the last piece start known
// (anchor), so long lines full of '#' cost no more than short ones.
// withIncludes: every #include line is kept too; untilFound: only until the
// part's first find (a windows.h with an entry of its own is read alone).
template <class Hashes>
void searchPartWith(Part& part, Bytes& bytes, std::size_t blockBytes, bool withIncludes, bool untilFound)
{
    std::uint64_t anchor = part.begin;  // a piece start with no LF from it to where the search is
    for (std::uint64_t blockStart = part.begin; blockStart < part.end; blockStart += blockBytes) {
        const std::string_view block = bytes.at(blockStart, blockBytes + nLookahead);
        const char* const base = block.data();
        const char* const readEnd = base + block.size();
        const std::uint64_t ownEnd = std::min(blockStart + blockBytes, part.end);
        auto at = [base, blockStart](std::uint64_t offset) { return base + (offset - blockStart); };

        // The pieces from the '#' before searchEnd, each read no further than textEnd.
        auto searchBlock = [&](Hashes& hashes, const char* textEnd) {
            while (const char* const hash = hashes.next()) {
                const std::uint64_t offset = blockStart + static_cast<std::uint64_t>(hash - base);
                std::uint64_t column = 0;
                if (offset != anchor && hash[-1] != '\n') {
                    const char* from = anchor > blockStart ? at(anchor) : base;
                    const auto* lf =
                        static_cast<const char*>(memrchr(from, '\n', static_cast<std::size_t>(hash - from)));
                    const std::uint64_t lineStart =
                        lf ? blockStart + static_cast<std::uint64_t>(lf + 1 - base) : anchor;
                    column = (offset - lineStart) % nMaxPiece;
                }
                anchor = offset - column;
                if (column != 0)
                    continue;
                // The piece as the file has it: matchPiece stops at its LF, and a
                // CR LF cut to its CR at the piece's end reads as the LF would.
                const std::size_t size = std::min(nMaxPiece, static_cast<std::size_t>(textEnd - hash));
                const PieceMatch match =
                    plainlyNoEntry(hash, size) ? PieceMatch{} : matchPiece(std::string_view(hash, size), msgType);
                if (match.count == 2) {
                    // The full name, msgType first, as the views show it.
                    part.found.push_back(Found{static_cast<std::uint32_t>(part.names.size()),
                                               static_cast<std::uint16_t>(msgType.size() + match.name.size()),
                                               match.messageId});
                    part.names.append(msgType);
                    part.names.append(match.name);
                } else if (withIncludes && !(untilFound && !part.found.empty())) {
                    if (const IncludeMatch include = matchIncludePiece(std::string_view(hash, size)); include.matched) {
                        part.includes.push_back(
                            FoundInclude{part.found.size(), static_cast<std::uint32_t>(part.names.size()),
                                         static_cast<std::uint16_t>(include.name.size()), include.angled});
                        part.names.append(include.name);
                    }
                }
            }
        };
        const char* const ownEndAt = std::min(readEnd, at(ownEnd));
        const char* textEnd = readEnd;
        bool searched = false;
        if constexpr (Hashes::notesEof) {
            // Searched as if the text went on to the end of what was read;
            // where it does not, what was found is undone and the block
            // searched again, as far as its text goes.
            const std::uint64_t anchorBefore = anchor;
            const std::size_t foundBefore = part.found.size();
            const std::size_t includesBefore = part.includes.size();
            const std::size_t namesBefore = part.names.size();
            Hashes hashes(base, ownEndAt);
            searchBlock(hashes, readEnd);
            searched = !hashes.metEof() &&
                       std::memchr(ownEndAt, 0x1A, static_cast<std::size_t>(readEnd - ownEndAt)) == nullptr;
            if (!searched) {
                anchor = anchorBefore;
                part.found.resize(foundBefore);
                part.includes.resize(includesBefore);
                part.names.resize(namesBefore);
            }
        }
        if (!searched) {
            if (const auto* eof = static_cast<const char*>(std::memchr(base, 0x1A, block.size())))
                textEnd = eof;
            Hashes hashes(base, std::min(textEnd, ownEndAt));
            searchBlock(hashes, textEnd);
        }

        const bool textEndsHere = textEnd < base + (ownEnd - blockStart) || ownEnd > blockStart + block.size();
        if (textEndsHere) {
            part.endsText = true;
            return;
        }
        // The anchor for the next block: the last line start in this one.
        const char* from = anchor > blockStart ? at(anchor) : base;
        const char* blockEnd = at(ownEnd);
        if (const auto* lf = static_cast<const char*>(memrchr(from, '\n', static_cast<std::size_t>(blockEnd - from))))
            anchor = blockStart + static_cast<std::uint64_t>(lf + 1 - base);
    }
}

#if defined(__x86_64__)
// Flattened, so that the search and its AVX2 compares are one function.
[[gnu::flatten, gnu::target("avx2")]] void searchPartAvx2(Part& part, Bytes& bytes, std::size_t blockBytes,
                                                          bool withIncludes, bool untilFound)
{
    searchPartWith<Avx2Hashes>(part, bytes, blockBytes, withIncludes, untilFound);
}
#endif

void searchPart(Part& part, Bytes& bytes, std::size_t blockBytes, bool withIncludes, bool untilFound, bool plain)
{
#if defined(__x86_64__)
    if (!plain && hasAvx2()) {
        searchPartAvx2(part, bytes, blockBytes, withIncludes, untilFound);
        return;
    }
#endif
    (void)plain;
    searchPartWith<PlainHashes>(part, bytes, blockBytes, withIncludes, untilFound);
}

// The numbers the parts found, in the order of their first finds, each with
// the last name found for it: what filing every find in order leaves. The
// parts are taken in the file's order as soon as each and all before it are
// searched, by whichever thread finishes the one that completes the run, so
// this work is done while the later parts are still being searched; what is
// left after the search is only the parts not taken by then. Taking a find
// only points its entry at the name in its part (nothing compared, nothing
// copied), so that the taking, on one thread, keeps up with the search on
// all of them.
//
// With a list order asked for, the search's threads go on, once every part
// is searched, to make it (see afterSearch): each entry's row key and run
// found, a chunk of entries at a time, then each run sorted by its keys.
class FirstFinds {
public:
    using Entry = MessageView;  // the full name, in its part's names

    FirstFinds(std::span<const Part> parts, bool withListOrder, std::size_t nRuns)
        : parts_(parts), searched_(new std::atomic<bool>[parts.size()]), withListOrder_(withListOrder),
          nRuns_(nRuns)
    {
        for (std::size_t k = 0; k < parts.size(); ++k)
            searched_[k].store(false, std::memory_order_relaxed);
    }

    // Part k is searched: every part searched before it in the file's order
    // is taken, unless another thread is taking them now (it then takes this
    // one too, as it looks again before it stops).
    void searched(std::size_t k) noexcept
    {
        searched_[k].store(true, std::memory_order_release);
        if (withListOrder_ && nSearched_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts_.size())
            enterStage(Stage::searched);
        while (ready()) {
            const std::unique_lock<std::mutex> taking(lock_, std::try_to_lock);
            if (!taking.owns_lock())
                return;
            takeReadyOrFail();
        }
    }

    // After the search, on the thread that made the parts: the rest. Throws
    // what taking a part threw (std::bad_alloc), on whichever thread.
    const std::vector<Entry>& all()
    {
        takeReadyOrFail();
        if (failure_)
            std::rethrow_exception(failure_);
        return entries_;
    }

    // After all(): the entries, moved out.
    std::vector<Entry> takeEntries() { return std::move(entries_); }

    // The name of an entry, without msgType.
    static std::string_view nameOf(const Entry& entry) { return entry.name.substr(msgType.size()); }

    // With a list order asked for, each thread of the search, its parts
    // done, calls this; it returns once the order is made, each step shared
    // out among the threads that are there. A failure leaves it unmade
    // (takeListOrder then gives nothing).
    void afterSearch() noexcept
    {
        waitUntilPast(Stage::searching);
        if (stage_.load() == Stage::searched) {
            const std::lock_guard<std::mutex> taking(lock_);
            if (stage_.load() == Stage::searched) {
                takeReadyOrFail();
                bool fine = !failure_;
                if (fine) {
                    try {
                        prepareKeys();
                    } catch (...) {
                        fine = false;
                    }
                }
                // No entry, no chunk: nothing to key, one empty run to sort.
                enterStage(!fine ? Stage::failed : nChunks_ == 0 ? Stage::sorting : Stage::keying);
            }
        }
        if (stage_.load() == Stage::keying) {
            for (std::size_t c; (c = nextChunk_.fetch_add(1)) < nChunks_;) {
                keyChunk(c);
                if (chunksDone_.fetch_add(1) + 1 == nChunks_)
                    enterStage(Stage::sorting);
            }
            waitUntilPast(Stage::keying);
        }
        if (stage_.load() == Stage::sorting) {
            try {
                order_.sortRuns(entries_, std::span<const RowKey>(keys_.get(), entries_.size()),
                                std::span<const std::uint8_t>(runOf_.get(), entries_.size()));
            } catch (...) {
                sortFailed_.store(true);
            }
        }
    }

    // After all() and the threads' end: the entries' list order, when it was made.
    std::optional<std::vector<std::uint32_t>> takeListOrder()
    {
        if (stage_.load() != Stage::sorting || sortFailed_.load())
            return std::nullopt;
        return order_.take();
    }

private:
    enum class Stage { searching, searched, keying, failed, sorting };

    void enterStage(Stage stage)
    {
        const std::lock_guard<std::mutex> waking(waitLock_);
        stage_.store(stage);
        wake_.notify_all();
    }
    // Until the stage is past the one given (stages only go forward).
    void waitUntilPast(Stage stage)
    {
        if (stage_.load() != stage)
            return;
        std::unique_lock<std::mutex> waiting(waitLock_);
        wake_.wait(waiting, [this, stage] { return stage_.load() != stage; });
    }

    // Room for each entry's key and run, written by the chunks' threads
    // (not zeroed first, so that its pages are first touched there); the
    // runs' cuts from sampled entries.
    void prepareKeys()
    {
        const std::size_t n = entries_.size();
        nChunks_ = (n + nChunk - 1) / nChunk;
        keys_ = std::make_unique_for_overwrite<RowKey[]>(n);
        runOf_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        std::vector<RowKey> samples;
        for (const std::size_t i : ListOrderInRuns::sampled(n, nRuns_))
            samples.push_back(rowKeyOf(entries_[i]));
        order_.cutAt(std::move(samples), nRuns_);
    }

    void keyChunk(std::size_t c) noexcept
    {
        const std::size_t begin = c * nChunk;
        const std::size_t end = std::min(begin + nChunk, entries_.size());
        // The names lie in all the parts: each asked for a few entries ahead.
        constexpr std::size_t nAhead = 8;
        for (std::size_t i = begin; i < end; ++i) {
            if (i + nAhead < end)
                __builtin_prefetch(entries_[i + nAhead].name.data());
            keys_[i] = rowKeyOf(entries_[i]);
            runOf_[i] = order_.runOf(keys_[i]);
        }
    }

    void takeReadyOrFail() noexcept
    {
        try {
            takeReady();
        } catch (...) {
            failure_ = std::current_exception();
            next_.store(parts_.size(), std::memory_order_release);
        }
    }

    bool ready() const
    {
        const std::size_t k = next_.load(std::memory_order_acquire);
        return k < parts_.size() && searched_[k].load(std::memory_order_acquire);
    }

    void takeReady()
    {
        std::size_t k = next_.load(std::memory_order_relaxed);
        for (; k < parts_.size() && searched_[k].load(std::memory_order_acquire); ++k) {
            const Part& part = parts_[k];
            // Most finds repeat a number taken before: its slot and entry,
            // in memory written long ago, are asked for a few finds ahead.
            const std::span<const Found> finds(part.found);
            constexpr std::size_t nSlotAhead = 16;
            constexpr std::size_t nEntryAhead = 8;
            for (std::size_t j = 0; j < finds.size(); ++j) {
                if (j + nSlotAhead < finds.size())
                    __builtin_prefetch(&slotOf_[finds[j + nSlotAhead].id]);
                if (j + nEntryAhead < finds.size())
                    if (const std::uint32_t ahead = slotOf_[finds[j + nEntryAhead].id]; ahead != 0)
                        __builtin_prefetch(&entries_[ahead - 1], 1);
                const Found& found = finds[j];
                if (const std::uint32_t slot = slotOf_[found.id]; slot != 0) {
                    entries_[slot - 1].name = part.fullNameOf(found);
                } else {
                    entries_.push_back(Entry{part.fullNameOf(found), found.id});
                    slotOf_[found.id] = static_cast<std::uint32_t>(entries_.size());
                }
            }
            // Nothing after a read error or the end of the text counts.
            if (part.error || part.endsText) {
                k = parts_.size();
                break;
            }
        }
        next_.store(k, std::memory_order_release);
    }

    static constexpr std::size_t nChunk = 2048;

    std::span<const Part> parts_;
    std::unique_ptr<std::atomic<bool>[]> searched_;
    std::atomic<std::size_t> next_{0};  // the first part not taken
    std::mutex lock_;
    std::exception_ptr failure_;
    std::vector<Entry> entries_;
    std::unique_ptr<std::uint32_t[]> slotOf_ = std::unique_ptr<std::uint32_t[]>(new std::uint32_t[0x10000]());

    // The list order, made after the search.
    bool withListOrder_;
    std::size_t nRuns_;
    std::atomic<std::size_t> nSearched_{0};
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::atomic<Stage> stage_{Stage::searching};
    std::size_t nChunks_ = 0;
    std::atomic<std::size_t> nextChunk_{0};
    std::atomic<std::size_t> chunksDone_{0};
    std::atomic<bool> sortFailed_{false};
    std::unique_ptr<RowKey[]> keys_;
    std::unique_ptr<std::uint8_t[]> runOf_;
    ListOrderInRuns order_;
};

// Files what the parts found, as filing every find in order would. Only the
// last name of a number is kept in the end, and a new number takes its place
// in its chain when it is first found, so every number is filed once, with
// its last name, in the order of first finds. When the new numbers would
// overflow the table, every find is filed in order instead, so that the
// table stops where it would have stopped and keeps the names of then.
void fileFound(CMapWordToOb& map, std::span<const Part> parts, FirstFinds& finds)
{
    auto fileEveryFind = [&map, parts] {
        for (const Part& part : parts)
            for (const Found& found : part.found)
                fileMessage(map, found.id, part.nameOf(found));
    };
    // Few finds are filed at once; the numbers' index below pays for many.
    std::size_t nFound = 0;
    for (const Part& part : parts)
        nFound += part.found.size();
    if (nFound < 4096) {
        fileEveryFind();
        return;
    }

    const std::vector<FirstFinds::Entry>& entries = finds.all();
    std::vector<std::uint32_t> fresh;  // the entries the table holds no number of yet, in the order of first finds
    fresh.reserve(entries.size());
    for (std::uint32_t k = 0; k < entries.size(); ++k) {
        CObject* existing = nullptr;
        if (map.Lookup(entries[k].id, existing))
            fileMessage(map, entries[k].id, finds.nameOf(entries[k]));  // keeps its place
        else
            fresh.push_back(k);
    }
    if (static_cast<std::size_t>(map.GetCount()) + fresh.size() > static_cast<std::size_t>(CMapWordToOb::nMaxCount)) {
        fileEveryFind();
        return;
    }

    // The new records are made in the order the table will walk them (bucket
    // by bucket, the last inserted first), so that listing the table reads
    // them from memory in order; they are inserted in the order of first finds.
    std::vector<std::unique_ptr<CMessages>> records(fresh.size());
    std::vector<std::vector<std::uint32_t>> byBucket(CMapWordToOb::nHashSize);
    for (std::uint32_t k = 0; k < fresh.size(); ++k)
        byBucket[map.BucketOf(entries[fresh[k]].id)].push_back(k);
    std::vector<std::uint32_t> walk;
    walk.reserve(fresh.size());
    for (const std::vector<std::uint32_t>& bucket : byBucket)
        walk.insert(walk.end(), bucket.rbegin(), bucket.rend());
    // The names lie scattered over what the parts found, read in the order
    // the table will walk: each one is asked for a few records ahead.
    constexpr std::size_t nAhead = 8;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (i + nAhead < walk.size())
            __builtin_prefetch(entries[fresh[walk[i + nAhead]]].name.data());
        // An entry holds the full name, msgType first, as the record keeps it.
        auto record = std::make_unique<CMessages>();
        record->messageText.assign(entries[fresh[walk[i]]].name);
        records[walk[i]] = std::move(record);
    }
    for (std::size_t k = 0; k < fresh.size(); ++k)
        map.SetAt(entries[fresh[k]].id, std::move(records[k]));
}

// The first line start at or after at, looked for within nCutWindow bytes;
// 0 when there is none that near.
std::uint64_t lineStartNear(Bytes& bytes, std::uint64_t at)
{
    const std::string_view window = bytes.at(at - 1, nCutWindow);
    const auto* lf = static_cast<const char*>(std::memchr(window.data(), '\n', window.size()));
    return lf ? at + static_cast<std::uint64_t>(lf - window.data()) : 0;
}

// What the parts found as views: the last name of each number, in the order
// of first finds, as filing every find in order would leave them, and their
// list order when it was made.
void fileFoundAsViews(MessageViews& views, std::vector<Part>&& parts, FirstFinds& finds)
{
    const std::vector<FirstFinds::Entry>& entries = finds.all();
    std::optional<std::vector<std::uint32_t>> order = finds.takeListOrder();
    if (views.size() == 0) {
        // The views point into the parts' names, which they keep: the
        // parts, moved as a whole, stay where they are.
        views.keep(std::make_shared<std::vector<Part>>(std::move(parts)));
        views.adopt(finds.takeEntries(), std::move(order));
        return;
    }
    views.reserve(views.size() + entries.size());
    for (const FirstFinds::Entry& entry : entries)
        views.file(entry.id, FirstFinds::nameOf(entry));
}

IncludeLine includeOf(const Part& part, const FoundInclude& include)
{
    return IncludeLine{part.names.substr(include.name, include.length), include.angled};
}

// Every find filed in order, each include visited at its place among them.
void fileAndVisit(const FilingTarget& target, std::span<const Part> parts, const IncludeLines& includes)
{
    for (const Part& part : parts) {
        std::size_t next = 0;
        auto fileUpTo = [&](std::size_t end) {
            for (; next < end; ++next) {
                const Found& found = part.found[next];
                const std::string_view name = part.nameOf(found);
                if (target.map != nullptr)
                    fileMessage(*target.map, found.id, name);
                else
                    target.views->file(found.id, name);
            }
        };
        for (const FoundInclude& include : part.includes) {
            fileUpTo(include.beforeFound);
            includes.visit(includeOf(part, include));
        }
        fileUpTo(part.found.size());
    }
}

// The parts of the text from start to end, each beginning at a line start.
// (Into parts, held by the caller: a guarded read leaves no object behind.)
void cutIntoParts(std::vector<Part>& parts, Bytes& bytes, std::uint64_t size, std::size_t partBytes)
{
    const std::uint64_t nCuts = std::min<std::uint64_t>(size / partBytes, nMaxCuts);
    parts.clear();
    std::uint64_t begin = 0;
    for (std::uint64_t i = 1; i <= nCuts; ++i) {
        const std::uint64_t cut = size * i / (nCuts + 1);
        const std::uint64_t next = cut > begin ? lineStartNear(bytes, cut) : 0;
        if (next <= begin || next >= size)
            continue;
        parts.emplace_back();
        parts.back().begin = begin;
        parts.back().end = next;
        begin = next;
    }
    parts.emplace_back();
    parts.back().begin = begin;
    parts.back().end = size;
}

// open gives each thread its reader of the text. mapped, when not empty, is
// the same text mapped from a file, read in place of open's (guarded: where
// a page of it cannot be read, as when the file has become shorter since it
// was mapped, that part is read again with open's reader, which then meets
// the file's end as a reading from start to end would).
std::size_t fileInParts(const FilingTarget& target, std::uint64_t size, const std::function<std::unique_ptr<Bytes>()>& open,
                        std::string_view mapped, const ScanLayout& layout, const IncludeLines& includes)
{
    const bool withIncludes = includes.list != nullptr || includes.visit;
    // A list is asked for by the reading of windows.h, whose includes count
    // only when it has no entry at all.
    const bool untilFound = !includes.visit;
    const std::size_t partBytes = std::max<std::size_t>(1, layout.partBytes);
    const std::size_t blockBytes = std::max<std::size_t>(1, layout.blockBytes);

    std::vector<Part> parts;
    if (!mapped.empty()) {
        MemoryBytes bytes(mapped);
        if (!readMappedGuarded([&] { cutIntoParts(parts, bytes, size, partBytes); }))
            mapped = {};
    }
    if (mapped.empty()) {
        const std::unique_ptr<Bytes> bytes = open();
        cutIntoParts(parts, *bytes, size, partBytes);
    }

    // Each thread takes the next part not yet taken, this one too; should a
    // thread not start, the others do its share.
    const auto nThreads = static_cast<unsigned>(std::clamp<std::size_t>(layout.threads, 1, parts.size()));
    std::atomic<std::size_t> nextPart{0};
    const bool withListOrder = target.views != nullptr && target.views->wantsListOrder();
    FirstFinds finds(parts, withListOrder, runsFor(nThreads));
    auto work = [&parts, &nextPart, &finds, &open, mapped, blockBytes, withIncludes, untilFound, withListOrder,
                 plainSearch = layout.plainSearch] {
        std::unique_ptr<Bytes> bytes;
        MemoryBytes inPlace(mapped);
        for (std::size_t k; (k = nextPart.fetch_add(1, std::memory_order_relaxed)) < parts.size();) {
            try {
                Part& part = parts[k];
                if (!mapped.empty()) {
                    if (readMappedGuarded(
                            [&] { searchPart(part, inPlace, blockBytes, withIncludes, untilFound, plainSearch); })) {
                        finds.searched(k);
                        continue;
                    }
                    // What the part found up to the page that failed is
                    // found again.
                    part.found.clear();
                    part.includes.clear();
                    part.names.clear();
                    part.endsText = false;
                }
                if (!bytes)
                    bytes = open();
                searchPart(parts[k], *bytes, blockBytes, withIncludes, untilFound, plainSearch);
            } catch (...) {
                parts[k].error = std::current_exception();
            }
            finds.searched(k);
        }
        if (withListOrder)
            finds.afterSearch();
    };
    {
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(nThreads - 1);
            for (unsigned t = 1; t < nThreads; ++t)
                helpers.emplace_back(work);
        } catch (const std::exception&) {
            // Fewer helpers, or none: the parts are searched all the same.
        }
        work();
    }

    // What a part found before a read error was read before it, and stays;
    // nothing after the part where the text ends counts.
    std::size_t nUsed = 0;
    std::exception_ptr error;
    for (const Part& part : parts) {
        ++nUsed;
        if (part.error) {
            error = part.error;
            break;
        }
        if (part.endsText)
            break;
    }
    const std::span<const Part> used(parts.data(), nUsed);
    std::size_t nFound = 0;
    bool anyInclude = false;
    for (const Part& part : used) {
        nFound += part.found.size();
        anyInclude |= !part.includes.empty();
    }
    if (includes.visit && anyInclude) {
        fileAndVisit(target, used, includes);
    } else {
        if (includes.list)
            for (const Part& part : used)
                for (const FoundInclude& include : part.includes)
                    includes.list->push_back(includeOf(part, include));
        if (target.map != nullptr)
            fileFound(*target.map, used, finds);
        else
            fileFoundAsViews(*target.views, std::move(parts), finds);
    }
    if (error)
        std::rethrow_exception(error);
    return nFound;
}

}  // namespace

std::size_t fileHeaderBytes(const FilingTarget& target, std::string_view bytes, const ScanLayout& layout,
                            const IncludeLines& includes)
{
    return fileInParts(target, bytes.size(), [bytes] { return std::make_unique<MemoryBytes>(bytes); }, {}, layout,
                       includes);
}

std::size_t fileHeaderBytes(CMapWordToOb& map, std::string_view bytes, const ScanLayout& layout,
                            const IncludeLines& includes)
{
    return fileInParts(FilingTarget{&map, nullptr}, bytes.size(),
                       [bytes] { return std::make_unique<MemoryBytes>(bytes); }, {}, layout, includes);
}

std::size_t fileHeaderFile(CMapWordToOb& map, ByteSource& source, std::uint64_t size, const ScanLayout& layout,
                           const IncludeLines& includes)
{
    return fileHeaderFile(FilingTarget{&map, nullptr}, source, size, layout, includes);
}

std::size_t fileHeaderFile(const FilingTarget& target, ByteSource& source, std::uint64_t size,
                           const ScanLayout& layout, const IncludeLines& includes)
{
    // Mapped only when it holds all of size: a source that says more than its
    // mapping holds is read.
    std::string_view mapped = source.mapForReading();
    if (mapped.size() != size)
        mapped = {};
    return fileInParts(target, size, [&source, size] { return std::make_unique<FileBytes>(source, size); }, mapped,
                       layout, includes);
}
