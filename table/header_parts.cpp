// The header scan over a file that can be read at any offset, or a header
// held in memory: the text is cut into parts at line starts, the parts are
// searched side by side in large blocks, looking only at the '#' bytes, and
// what they found is filed in the file's order.
#include "table/header_parts.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "table/header_parts_guard.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/piece_match.h"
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
    std::uint32_t name;    // where the name starts in the part's names
    std::uint16_t length;  // a name lies within one piece, so it is short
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
    std::exception_ptr error;
};

// The pieces of the part that begin with '#' and match, in order. A '#'
// starts a piece when its distance to the start of its line is a multiple of
// nMaxPiece: inside a line every byte is one character, as a CR LF can only
// end it. The line start is searched back only to the last piece start known
// (anchor), so long lines full of '#' cost no more than short ones.
// withIncludes: every #include line is kept too; untilFound: only until the
// part's first find (a windows.h with an entry of its own is read alone).
void searchPart(Part& part, Bytes& bytes, std::size_t blockBytes, bool withIncludes, bool untilFound)
{
    std::uint64_t anchor = part.begin;  // a piece start with no LF from it to where the search is
    for (std::uint64_t blockStart = part.begin; blockStart < part.end; blockStart += blockBytes) {
        const std::string_view block = bytes.at(blockStart, blockBytes + nLookahead);
        const char* const base = block.data();
        const char* const eof = static_cast<const char*>(std::memchr(base, 0x1A, block.size()));
        const char* const textEnd = eof ? eof : base + block.size();
        const std::uint64_t ownEnd = std::min(blockStart + blockBytes, part.end);
        const char* const searchEnd = std::min(textEnd, base + (ownEnd - blockStart));
        auto at = [base, blockStart](std::uint64_t offset) { return base + (offset - blockStart); };

        for (const char* p = base; p < searchEnd;) {
            const auto* hash = static_cast<const char*>(std::memchr(p, '#', static_cast<std::size_t>(searchEnd - p)));
            if (hash == nullptr)
                break;
            p = hash + 1;
            const std::uint64_t offset = blockStart + static_cast<std::uint64_t>(hash - base);
            std::uint64_t column = 0;
            if (offset != anchor && hash[-1] != '\n') {
                const char* from = anchor > blockStart ? at(anchor) : base;
                const auto* lf = static_cast<const char*>(memrchr(from, '\n', static_cast<std::size_t>(hash - from)));
                const std::uint64_t lineStart = lf ? blockStart + static_cast<std::uint64_t>(lf + 1 - base) : anchor;
                column = (offset - lineStart) % nMaxPiece;
            }
            anchor = offset - column;
            if (column != 0)
                continue;
            // The piece as the file has it: matchPiece stops at its LF, and a
            // CR LF cut to its CR at the piece's end reads as the LF would.
            const std::size_t size = std::min(nMaxPiece, static_cast<std::size_t>(textEnd - hash));
            const PieceMatch match = matchPiece(std::string_view(hash, size), msgType);
            if (match.count == 2) {
                part.found.push_back(Found{static_cast<std::uint32_t>(part.names.size()),
                                           static_cast<std::uint16_t>(match.name.size()), match.messageId});
                part.names.append(match.name);
            } else if (withIncludes && !(untilFound && !part.found.empty())) {
                if (const IncludeMatch include = matchIncludePiece(std::string_view(hash, size)); include.matched) {
                    part.includes.push_back(FoundInclude{part.found.size(), static_cast<std::uint32_t>(part.names.size()),
                                                         static_cast<std::uint16_t>(include.name.size()), include.angled});
                    part.names.append(include.name);
                }
            }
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

// The numbers the parts found, in the order of their first finds, each with
// the last name found for it: what filing every find in order leaves. The
// parts are taken in the file's order as soon as each and all before it are
// searched, by whichever thread finishes the one that completes the run, so
// this work is done while the later parts are still being searched; what is
// left after the search is only the parts not taken by then. The names are
// copied, msgType before each, into blocks in the order of first finds (a
// name that changes again), so that what sorts and lists them later reads
// them from a few hundred KB in order rather than from all the parts.
class FirstFinds {
public:
    struct Entry {
        WORD id;
        std::uint16_t length;  // the name's, without msgType
        std::uint32_t block;
        std::uint32_t name;    // in the block, after msgType
    };

    explicit FirstFinds(std::span<const Part> parts)
        : parts_(parts), searched_(new std::atomic<bool>[parts.size()])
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

    // The name of an entry, without msgType.
    std::string_view nameOf(const Entry& entry) const
    {
        return std::string_view(blocks_[entry.block]).substr(entry.name, entry.length);
    }
    // The full name of an entry in one of blocks (those of takeBlocks).
    static std::string_view fullNameIn(std::span<const std::string_view> blocks, const Entry& entry)
    {
        return blocks[entry.block].substr(entry.name - msgType.size(), msgType.size() + entry.length);
    }
    // The blocks of names, moved out: nameOf is not to be called after.
    std::vector<std::string> takeBlocks() { return std::move(blocks_); }

private:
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
            for (const Found& found : part.found) {
                const std::string_view name = std::string_view(part.names).substr(found.name, found.length);
                if (const std::uint32_t slot = slotOf_[found.id]; slot != 0) {
                    if (Entry& entry = entries_[slot - 1]; nameOf(entry) != name)
                        entry = stored(found.id, name);
                } else {
                    entries_.push_back(stored(found.id, name));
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

    Entry stored(WORD id, std::string_view name)
    {
        std::string& block = blockWithRoom(blocks_, msgType.size() + name.size());
        block.append(msgType);
        const Entry entry{id, static_cast<std::uint16_t>(name.size()), static_cast<std::uint32_t>(blocks_.size() - 1),
                          static_cast<std::uint32_t>(block.size())};
        block.append(name);
        return entry;
    }

    std::span<const Part> parts_;
    std::unique_ptr<std::atomic<bool>[]> searched_;
    std::atomic<std::size_t> next_{0};  // the first part not taken
    std::mutex lock_;
    std::exception_ptr failure_;
    std::vector<Entry> entries_;
    std::vector<std::string> blocks_;
    std::unique_ptr<std::uint32_t[]> slotOf_ = std::unique_ptr<std::uint32_t[]>(new std::uint32_t[0x10000]());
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
                fileMessage(map, found.id, std::string_view(part.names).substr(found.name, found.length));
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
            __builtin_prefetch(finds.nameOf(entries[fresh[walk[i + nAhead]]]).data());
        const std::string_view name = finds.nameOf(entries[fresh[walk[i]]]);
        auto record = std::make_unique<CMessages>();
        record->messageText.reserve(msgType.size() + name.size());
        record->messageText.assign(msgType);
        record->messageText.append(name);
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
// of first finds, as filing every find in order would leave them. The views
// keep the blocks the full names were copied into.
void fileFoundAsViews(MessageViews& views, FirstFinds& finds)
{
    const std::vector<FirstFinds::Entry>& entries = finds.all();
    std::vector<std::string_view> blocks;
    for (std::string& block : finds.takeBlocks())
        blocks.push_back(views.keep(std::move(block)));
    views.reserve(views.size() + entries.size());
    for (const FirstFinds::Entry& entry : entries)
        views.fileKept(entry.id, FirstFinds::fullNameIn(blocks, entry));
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
                const std::string_view name = std::string_view(part.names).substr(found.name, found.length);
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
    FirstFinds finds(parts);
    auto work = [&parts, &nextPart, &finds, &open, mapped, blockBytes, withIncludes, untilFound] {
        std::unique_ptr<Bytes> bytes;
        MemoryBytes inPlace(mapped);
        for (std::size_t k; (k = nextPart.fetch_add(1, std::memory_order_relaxed)) < parts.size();) {
            try {
                Part& part = parts[k];
                if (!mapped.empty()) {
                    if (readMappedGuarded([&] { searchPart(part, inPlace, blockBytes, withIncludes, untilFound); })) {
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
                searchPart(parts[k], *bytes, blockBytes, withIncludes, untilFound);
            } catch (...) {
                parts[k].error = std::current_exception();
            }
            finds.searched(k);
        }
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
            fileFoundAsViews(*target.views, finds);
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
