// buildMap over arbitrary header contents, through the real search, text reader
// and matcher, checked against a plain second reading of the scan's rules: the
// whole text translated at once, cut into pieces, each matched by string work.
//
// The first input byte sets how the fake file hands out its bytes (reads of
// 1 to 128 bytes, or all at once), so CR LF pairs and pieces fall across reads
// in every way; the second, when not zero, makes that read fail as a disk does.
// The rest is the header. The same header is then scanned in parts, in the
// layout the two bytes choose, and must give the same table, walk order too.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/exceptions.h"
#include "table/header_parts.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "header scan: %s\n", what);
    std::abort();
}

class FakeHeader : public ByteSource {
public:
    FakeHeader(std::string_view bytes, std::size_t chunk, unsigned failingRead)
        : bytes_(bytes), chunk_(chunk), failingRead_(failingRead) {}

    std::size_t read(char* buffer, std::size_t size) override
    {
        if (++reads_ == failingRead_)
            throw CFileException(CFileException::generic, EIO, "windows.h: read failed");
        if (chunk_ != 0 && size > chunk_)
            size = chunk_;
        if (size > bytes_.size() - offset_)
            size = bytes_.size() - offset_;
        bytes_.copy(buffer, size, offset_);
        offset_ += size;
        return size;
    }

private:
    std::string_view bytes_;
    std::size_t chunk_;
    unsigned failingRead_;
    unsigned reads_ = 0;
    std::size_t offset_ = 0;
};

class FakeServices : public ScanServices {
public:
    explicit FakeServices(std::unique_ptr<ByteSource> header) : header_(std::move(header)) {}

    std::optional<std::string> environment(const std::string&) override { return std::nullopt; }
    std::optional<std::string> entryNamedIgnoringCase(const std::string&, const std::string& name) override
    {
        return name;
    }
    // The header once; a header it includes (a header with no entry has its
    // includes followed) does not open, and is passed over.
    std::unique_ptr<ByteSource> openForReading(const std::string&) override
    {
        if (opened_++ == 0)
            return std::move(header_);
        return nullptr;
    }
    void warn(const std::string&, const std::string&, unsigned) override { finding("warned about a header it found"); }
    void trace(const std::string&) override { finding("reported a header that opened as unopenable"); }

private:
    std::unique_ptr<ByteSource> header_;
    int opened_ = 0;
};

// --- The second reading -------------------------------------------------------

bool isBlank(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == 0x20 || (u >= 0x09 && u <= 0x0D);
}

bool isHexDigit(char c)
{
    return std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos;
}

// Text mode over the whole file at once.
std::string asText(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

std::vector<std::string_view> piecesOf(std::string_view text)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t length = std::min<std::size_t>(199, text.size());
        if (const std::size_t lf = text.substr(0, length).find('\n'); lf != std::string_view::npos)
            length = lf + 1;
        pieces.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return pieces;
}

std::size_t skipBlanks(std::string_view s, std::size_t i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

bool startsWithAt(std::string_view s, std::size_t i, std::string_view what)
{
    return s.substr(i, what.size()) == what;
}

// The entry a piece makes: its number and the name after the prefix.
std::optional<std::pair<WORD, std::string_view>> entryOf(std::string_view piece)
{
    piece = piece.substr(0, piece.find('\0'));  // a NUL ends what the match sees
    if (!startsWithAt(piece, 0, "#define"))
        return std::nullopt;
    std::size_t i = skipBlanks(piece, 7);
    if (!startsWithAt(piece, i, "WM_"))
        return std::nullopt;
    i = skipBlanks(piece, i + 3);
    const std::size_t nameStart = i;
    while (i < piece.size() && !isBlank(piece[i]))
        ++i;
    const std::string_view name = piece.substr(nameStart, i - nameStart);
    if (name.empty())
        return std::nullopt;
    i = skipBlanks(piece, i);
    if (!startsWithAt(piece, i, "0x"))
        return std::nullopt;
    i = skipBlanks(piece, i + 2);
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';
    if (startsWithAt(piece, i, "0x") || startsWithAt(piece, i, "0X"))
        i += 2;
    const std::size_t digitsStart = i;
    while (i < piece.size() && isHexDigit(piece[i]))
        ++i;
    if (i == digitsStart)
        return std::nullopt;
    // Only the last four digits survive in 16 bits.
    const std::string last4(piece.substr(i - std::min<std::size_t>(4, i - digitsStart), std::min<std::size_t>(4, i - digitsStart)));
    unsigned value = static_cast<unsigned>(std::stoul(last4, nullptr, 16));
    if (negative)
        value = (0x10000 - value) & 0xFFFF;
    return std::make_pair(static_cast<WORD>(value), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return -1;
    const std::size_t chunk = data[0] < 128 ? std::size_t{data[0]} + 1u : 0u;
    const unsigned failingRead = data[1] % 8;  // 0: no read fails
    const std::string_view header(reinterpret_cast<const char*>(data) + 2, size - 2);

    CMapWordToOb map;
    FakeServices services(std::make_unique<FakeHeader>(header, chunk, failingRead));
    bool failed = false;
    try {
        if (buildMap(map, services) != 1)
            finding("a header that opened did not give 1");
    } catch (const CFileException& e) {
        if (failingRead == 0 || e.m_lOsError != EIO)
            finding("an exception the file did not raise");
        failed = true;
    }

    // The table is whole: its count is what a walk meets, every value a record
    // under a key that Lookup finds.
    int walked = 0;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr; ++walked) {
        WORD key = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        CObject* found = nullptr;
        if (dynamic_cast<CMessages*>(value) == nullptr || !map.Lookup(key, found) || found != value)
            finding("a walked entry that is not a record found under its key");
    }
    if (walked != map.GetCount())
        finding("the count differs from the entries walked");

    const std::string text = asText(header);
    std::map<WORD, std::string_view> wanted;
    std::set<std::pair<WORD, std::string_view>> made;
    for (const std::string_view piece : piecesOf(text))
        if (auto entry = entryOf(piece)) {
            wanted[entry->first] = entry->second;
            if (failed)
                made.insert(*entry);
        }

    auto isNamed = [](const std::string& full, std::string_view name) {
        return full.size() == 3 + name.size() && full.compare(0, 3, "WM_") == 0 && full.compare(3, name.size(), name) == 0;
    };
    if (failed) {
        // Entries made before the error stay; each came from some line.
        for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
            WORD key = 0;
            CObject* value = nullptr;
            map.GetNextAssoc(pos, key, value);
            const std::string& full = static_cast<CMessages*>(value)->messageText;
            if (full.compare(0, 3, "WM_") != 0 || made.count({key, std::string_view(full).substr(3)}) == 0)
                finding("after a read error the table holds an entry no line made");
        }
        return 0;
    }
    if (static_cast<std::size_t>(map.GetCount()) != wanted.size())
        finding("the table's size differs from the lines that match");

    // In parts of 1 to 400 bytes, blocks of 1 to 256, on one thread or two.
    CMapWordToOb inParts;
    const ScanLayout layout{1u + (data[1] >> 3) * 13u, 1u + data[0] * 1u, 1u + (data[1] & 1u)};
    fileHeaderBytes(inParts, header, layout);
    POSITION one = map.GetStartPosition();
    POSITION other = inParts.GetStartPosition();
    while (one != nullptr && other != nullptr) {
        WORD key = 0, otherKey = 0;
        CObject* value = nullptr;
        CObject* otherValue = nullptr;
        map.GetNextAssoc(one, key, value);
        inParts.GetNextAssoc(other, otherKey, otherValue);
        if (key != otherKey || static_cast<CMessages*>(value)->messageText != static_cast<CMessages*>(otherValue)->messageText)
            finding("the scan in parts walks differently from one reading");
    }
    if (one != nullptr || other != nullptr)
        finding("the scan in parts holds another number of entries");

    // As views, on up to four threads: the numbers in the order of their
    // first lines, each with the name of its last line.
    std::vector<std::pair<WORD, std::string_view>> firstFinds;
    std::map<WORD, std::size_t> placeOf;
    for (const std::string_view piece : piecesOf(text))
        if (auto entry = entryOf(piece)) {
            if (const auto known = placeOf.find(entry->first); known != placeOf.end())
                firstFinds[known->second].second = entry->second;
            else {
                placeOf.emplace(entry->first, firstFinds.size());
                firstFinds.push_back(*entry);
            }
        }
    MessageViews views;
    views.askForListOrder();
    fileHeaderBytes(FilingTarget{nullptr, &views}, header,
                    ScanLayout{layout.partBytes, layout.blockBytes, 1u + (data[0] & 3u)});
    // The list order the search's threads made beside it: the one sort's.
    const std::optional<std::vector<std::uint32_t>> order = views.takeListOrder();
    if (!order || *order != listOrder(std::span<const MessageView>(views.messages())))
        finding("the list order made beside the search differs from the one sort's");
    if (views.messages().size() != firstFinds.size())
        finding("the views in parts hold another number of entries");
    for (std::size_t i = 0; i < std::min(views.messages().size(), firstFinds.size()); ++i) {
        const MessageView& m = views.messages()[i];
        if (m.id != firstFinds[i].first || m.name.size() != 3 + firstFinds[i].second.size() ||
            m.name.substr(0, 3) != "WM_" || m.name.substr(3) != firstFinds[i].second)
            finding("the views in parts differ from the first finds with their last names");
    }
    for (const auto& [id, name] : wanted) {
        const CMessages* record = LookupMessage(map, id);
        if (record == nullptr || !isNamed(record->messageText, name)) {
            std::fprintf(stderr, "0x%04X: want WM_%s, got %s\n", id, std::string(name).c_str(),
                         record ? record->messageText.c_str() : "<absent>");
            finding("an entry differs from the last line that gave its number");
        }
    }
    return 0;
}
