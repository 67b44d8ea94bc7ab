#include "table/flat_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>

#include "table/archive.h"
#include "table/exceptions.h"
#include "table/file.h"
#include "table/messages.h"
#include "table/word_map.h"

namespace {

// The archive's rules, step for step (CArchive::ReadObject and ReadClass,
// CMapWordToOb and CMessages::Serialize, loadTable), over bytes in memory.
// Each refusal names the cause and the words the archive's does.
class FlatReader {
public:
    explicit FlatReader(std::string_view bytes) : bytes_(bytes) {}

    std::vector<MessageView> table()
    {
        const WORD tag = word();
        if (tag == CArchive::wNullTag)
            fail(CArchiveException::generic, "the file holds no message table");
        const Kind kind = classOf(tag);
        index_.push_back(Kind::object);
        if (kind == Kind::messages) {
            text();  // read whole before it is judged, as the archive reads it
            fail(CArchiveException::badClass, "the file holds a CMessages where a CMapWordToOb belongs");
        }
        return entries();
    }

private:
    enum class Kind : std::uint8_t { object, messages, table };

    [[noreturn]] static void fail(int cause, const std::string& what) { throw CArchiveException(cause, what); }
    [[noreturn]] static void failEndOfFile()
    {
        fail(CArchiveException::endOfFile, "the file ends before the table is complete");
    }

    BYTE byte()
    {
        if (at_ >= bytes_.size())
            failEndOfFile();
        return static_cast<BYTE>(bytes_[at_++]);
    }

    WORD word()
    {
        if (bytes_.size() - at_ < 2)
            failEndOfFile();
        const auto w = static_cast<WORD>(static_cast<BYTE>(bytes_[at_]) | (static_cast<BYTE>(bytes_[at_ + 1]) << 8));
        at_ += 2;
        return w;
    }

    std::string_view text()
    {
        std::size_t length = byte();
        if (length == 0xFF)
            length = word();
        if (length > CArchive::nMaxStringLength)
            fail(CArchiveException::generic, "a message name in the file is longer than 32,765 characters");
        if (bytes_.size() - at_ < length)
            failEndOfFile();
        const std::string_view t = bytes_.substr(at_, length);
        at_ += length;
        return t;
    }

    // The class a tag that is not an object reference names, entered into
    // the numbering when the tag introduces it.
    Kind classOf(WORD tag)
    {
        if ((tag & CArchive::wClassTag) == 0) {
            if (tag < index_.size() && index_[tag] == Kind::object)
                fail(CArchiveException::generic, "the file holds one record in two places");
            fail(CArchiveException::badIndex, "the file refers to an object it has not introduced");
        }
        if (tag != CArchive::wNewClassTag) {
            const std::size_t i = tag & ~CArchive::wClassTag;
            if (i >= index_.size() || index_[i] == Kind::object)
                fail(CArchiveException::badIndex, "the file refers to a class it has not introduced");
            return index_[i];
        }
        if (index_.size() > CArchive::nIndexLimit)
            fail(CArchiveException::badIndex, "the file introduces more classes and objects than a stream can number");
        const WORD schema = word();
        const WORD length = word();
        if (length > CArchive::nMaxClassNameLength)
            fail(CArchiveException::badClass, "a class name in the file is too long");
        if (bytes_.size() - at_ < length)
            failEndOfFile();
        const std::string_view name = bytes_.substr(at_, length);
        at_ += length;
        // The classes the registry holds; their schemas are what the archive compares.
        const CRuntimeClass* pClass = CRuntimeClass::FromName(name);
        if (pClass == nullptr)
            fail(CArchiveException::badClass, "the file names a class this program does not know: " + std::string(name));
        if (schema != pClass->m_wSchema)
            fail(CArchiveException::badSchema,
                 "the file holds " + std::string(name) + " in a format this program does not read");
        const Kind kind = pClass == &CMessages::classCMessages ? Kind::messages : Kind::table;
        index_.push_back(kind);
        return kind;
    }

    std::vector<MessageView> entries()
    {
        const WORD count = word();
        std::vector<MessageView> messages;
        // What the count claims is reserved only as far as the bytes can back
        // it: an entry takes five bytes at least.
        messages.reserve(std::min<std::size_t>(count, (bytes_.size() - at_) / 5));
        // Where each number's entry is, plus one; 0 for a number not met.
        // Made only for a file that repeats a number, which the program's own
        // stores never do.
        std::unique_ptr<std::uint16_t[]> slotOf;
        std::array<std::uint64_t, 0x10000 / 64> seen{};
        for (unsigned i = 0; i < count; ++i) {
            const WORD id = word();
            const WORD tag = word();
            if (tag == CArchive::wNullTag)
                fail(CArchiveException::generic, "a table entry in the file has no message record");
            if (classOf(tag) != Kind::messages)
                fail(CArchiveException::generic, "the file holds a CMapWordToOb where a CMessages belongs");
            index_.push_back(Kind::object);
            const std::string_view name = text();

            std::uint64_t& bits = seen[id / 64];
            const std::uint64_t bit = std::uint64_t{1} << (id % 64);
            if ((bits & bit) != 0) {
                if (!slotOf) {
                    slotOf.reset(new std::uint16_t[0x10000]());
                    for (std::size_t k = 0; k < messages.size(); ++k)
                        slotOf[messages[k].id] = static_cast<std::uint16_t>(k + 1);
                }
                messages[slotOf[id] - 1u].name = name;  // a number met again takes the later name
                continue;
            }
            if (messages.size() >= static_cast<std::size_t>(CMapWordToOb::nMaxCount))
                fail(CArchiveException::generic, "the file holds more messages than the table can keep (32,767)");
            bits |= bit;
            messages.push_back(MessageView{name, id});
            if (slotOf)
                slotOf[id] = static_cast<std::uint16_t>(messages.size());
        }
        return messages;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::vector<Kind> index_{Kind::object};  // index 0, the null object
};

}  // namespace

std::vector<MessageView> readFlatTable(std::string_view bytes) { return FlatReader(bytes).table(); }

std::optional<FlatCache> readFlatCache(const std::filesystem::path& path)
{
    // Opened as loadCache opens it: a FIFO cannot hang the start, and only a
    // regular file is a cache.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    CPosixFile file(fd, path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // One read of the size the file has, and one more to see its end: a file
    // that grew meanwhile is read on to its end.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::size_t size = 0;
    for (;;) {
        size += file.Read(bytes.get() + size, capacity - size);
        if (size < capacity)
            break;
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::copy(bytes.get(), bytes.get() + size, larger.get());
        bytes = std::move(larger);
        capacity *= 2;
    }
    file.Close();
    FlatCache cache;
    cache.messages = readFlatTable(std::string_view(bytes.get(), size));
    cache.bytes = std::move(bytes);
    return cache;
}
