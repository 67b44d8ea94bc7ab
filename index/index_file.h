// A header index as bytes, to keep on disk and read back: the index itself
// (every file, skipped include, message and valued definition), what it was
// built from, and the stamps a lookup checks before trusting it.
//
// Format 2. All integers little-endian; every section starts at a multiple
// of 8 bytes. A text is a (u32 offset, u32 length) pair into the section's
// own text section, so a question touches only the pages of what it asks.
//
//   header, 48 bytes:
//     0  "MSGSCIDX"                 8 bytes, the file's kind
//     8  u32 format                 nIndexFormat; any other is refused
//    12  u32 0x01020304             written in the writer's byte order
//    16  u64 size of the file       a file cut short is refused
//    24  u32 number of sections     nIndexSections
//    28  u32 0
//    32  u64 sum of the header and the directory, read with this field 0
//    40  u64 0
//   directory: per section u64 offset, u64 size, u64 sum of its bytes
//   sections, in this order:
//     0  key                 text of what the index is of (see indexKey)
//     1  stamps              48 bytes each: u32 kind (0 file, 1 directory,
//                            2 absent), u32 0, u64 device, u64 inode, u64
//                            size, i64 modification time in ns, text path
//     2  stamps' text
//     3  files               8 bytes each: text path
//     4  problems            32 bytes each: u32 kind (0 missing, 1 cycle,
//                            2 unreadable, 3 too deep, 4 unclosed), u32 angled,
//                            u32 file
//                            (0xFFFFFFFF: none), u32 line, text name, text detail
//     5  files' and problems' text
//     6  messages            32 bytes each, in index order: text name, u32
//                            file, u32 line, text conditions, u16 number,
//                            u16 0, u32 0
//     7  messages by number  u32 message positions, by number, then position
//     8  messages by name    u32 message positions, by name with A-Z read as
//                            a-z byte by byte, then position
//     9  messages' text
//    10  definitions         32 bytes each, in index order: text name, u32
//                            file, u32 line, text conditions, i64 value
//    11  definitions by name u32 positions, ordered as messages by name
//    12  definitions' and unvalued names' text
//    13  unvalued            24 bytes each: text name, u32 file, u32 line,
//                            text why
//    14  table               the message table the command line's scan of
//                            windows.h filed, so that a lookup that holds
//                            needs no scan: empty when none was kept (the
//                            scan failed); else 16 bytes: text of the header
//                            the scan opened, u32 count, u32 0; then count
//                            entries of 16 bytes, in the table's own order:
//                            text name, u32 number, u32 0. The stamps hold
//                            every file and folder the scan depended on.
//    15  table's text
//
// Format 1 had no sections 14 and 15.
//
// The sums are those of sumOfBytes. A change to any of this is a new format
// number: an older file is then refused and built again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/header_file.h"
#include "index/header_index.h"

inline constexpr std::uint32_t nIndexFormat = 2;
inline constexpr std::uint32_t nIndexSections = 16;

// What the table's scan of the same windows.h gave: the header it opened and
// the table's entries in the order the table walks them.
struct KeptTable {
    std::string header;
    std::vector<std::pair<WORD, std::string>> entries;

    friend bool operator==(const KeptTable&, const KeptTable&) = default;
};

// Index: a HeaderIndex, or the HeaderIndexViews a cold build encodes from.
template <typename Index>
struct StoredOf {
    std::string key;                  // what the index was built from
    std::vector<SourceStamp> stamps;  // what must be unchanged for it to hold
    Index index;
    std::optional<KeptTable> table;   // none: the table comes from a scan
};
using StoredIndex = StoredOf<HeaderIndex>;
using StoredIndexViews = StoredOf<HeaderIndexViews>;

// The bytes of an index, made without first filling them with zeros: the
// encoder writes every byte, padding included.
class IndexBytes {
public:
    IndexBytes() = default;
    explicit IndexBytes(std::size_t size) : data_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}

    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// Member by member, for tests and the fuzz target.
bool sameStoredIndex(const StoredIndex& a, const StoredIndex& b);

// A 64-bit sum of bytes, eight at a time.
std::uint64_t sumOfBytes(std::string_view bytes);

// The bytes of stored. Throws std::length_error when a section would pass
// 4 GiB (no header tree comes near).
std::string encodeIndex(const StoredIndex& stored);
// The same bytes, of either form, in a buffer of their own (no copy of them
// into a string), made on up to threads threads (0: one per usable core, up
// to 8): the same bytes on any number.
IndexBytes encodeIndexBytes(const StoredIndex& stored, unsigned threads = 0);
// Told of bytes that are final before the rest (offset, bytes), as they
// become final, on the encoding's threads, one call at a time, so that a
// caller may write them out meanwhile: all but the header and the order of
// the definitions by name. Every other byte is final once the encoding
// returns.
using EarlyBytes = std::function<void(std::size_t, std::string_view)>;
IndexBytes encodeIndexBytes(const StoredIndexViews& stored, const EarlyBytes& early = {}, unsigned threads = 0);

// A file that is not a whole index of this format, or a view asked for what
// it does not hold: what() says which.
class IndexRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The index that bytes encode, with every part checked: each text and file
// number in range, the sorted tables exactly the order encodeIndex writes.
// checkSums false leaves out the sums, so the fuzz target reaches the rest.
// Throws IndexRefused.
StoredIndex decodeIndex(std::string_view bytes, bool checkSums = true);

// Questions to index bytes (mapped, or in memory) without decoding them: a
// lookup reads a few pages of a large index. open checks the header, the
// directory and the sums of every section but the definitions', whose sums
// are checked when they are first asked for. Texts and positions are checked
// as they are read, so a view never reads outside its bytes. The bytes must
// outlive the view.
class IndexView {
public:
    static IndexView open(std::string_view bytes, bool checkSums = true);  // throws IndexRefused

    std::string_view key() const;

    std::size_t stampCount() const;
    SourceStamp stamp(std::size_t i) const;
    // The same without a copy of the path, for the check of every stamp.
    struct StampView {
        SourceStamp::Kind kind;
        std::string_view path;
        FileIdentity id;
        unsigned long long size;
        long long modifiedNs;
    };
    StampView stampView(std::size_t i) const;

    std::size_t fileCount() const;
    std::string_view file(std::size_t i) const;
    std::vector<std::string> files() const;
    std::vector<IncludeProblem> problems() const;

    std::size_t messageCount() const;
    IndexedMessage message(std::size_t i) const;  // position i in index order
    std::string_view messageName(std::size_t i) const;
    // The positions of the messages numbered number, in index order.
    std::vector<std::size_t> messagesNumbered(WORD number) const;
    // The positions of the messages whose names begin with prefix, letter
    // case ignored, in the order of messages by name.
    std::vector<std::size_t> messagesBeginning(std::string_view prefix) const;

    std::size_t definitionCount() const;
    IndexedDefinition definition(std::size_t i) const;
    std::string_view definitionName(std::size_t i) const;  // without the copies definition(i) makes
    // Every definition of name (exactly), in index order.
    std::vector<std::size_t> definitionsNamed(std::string_view name) const;
    // The positions of the definitions whose names begin with prefix, letter
    // case ignored, in the order of definitions by name.
    std::vector<std::size_t> definitionsBeginning(std::string_view prefix) const;

    std::vector<UnvaluedMessage> unvalued() const;

    // The kept table: whether there is one, the header its scan opened, and
    // its entries in the table's order.
    bool hasTable() const;
    std::string_view tableHeader() const;
    std::size_t tableCount() const;
    std::pair<WORD, std::string_view> tableEntry(std::size_t i) const;

private:
    friend StoredIndex decodeIndex(std::string_view bytes, bool checkSums);
    struct Section {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t sum = 0;
    };
    IndexView(std::string_view bytes, bool checkSums) : bytes_(bytes), checkSums_(checkSums) {}

    std::string_view section(std::size_t s) const;
    std::uint32_t u32(std::size_t s, std::size_t at) const;
    std::uint64_t u64(std::size_t s, std::size_t at) const;
    std::string_view text(std::size_t textSection, std::size_t s, std::size_t at) const;
    std::size_t count(std::size_t s, std::size_t recordSize) const;
    std::pair<std::size_t, std::size_t> byNameRange(std::size_t order, std::size_t records, std::size_t textSection,
                                                    std::string_view folded, bool prefix) const;
    // The positions in an order by name of the records whose names begin with prefix.
    std::vector<std::size_t> beginningWith(std::size_t order, std::size_t records, std::size_t textSection,
                                           std::string_view prefix) const;
    void checkDefinitionSums() const;

    std::string_view bytes_;
    bool checkSums_ = true;
    Section sections_[nIndexSections];
    mutable bool definitionsChecked_ = false;
};
