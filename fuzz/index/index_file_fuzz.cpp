// The kept index's reader over arbitrary bytes. The bytes must be refused
// cleanly (IndexRefused) or give an index that is exactly what they encode:
// written again and read back it is the same index, and every question a
// lookup asks of the bytes themselves (by number, by the beginning of a
// name, by a definition's name) answers as the decoded index does. The sums
// are left out of the reading, which would otherwise refuse nearly every
// input before the rest is reached; the fuzz target is about the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_file.h"

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "index file: %s\n", what);
    std::abort();
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool beginsFolded(std::string_view name, std::string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (folded(name[i]) != folded(prefix[i]))
            return false;
    return true;
}

void checkView(const IndexView& view, const StoredIndex& stored)
{
    const HeaderIndex& index = stored.index;
    if (view.messageCount() != index.messages.size() || view.fileCount() != index.files.size() ||
        view.definitionCount() != index.definitions.size() || view.stampCount() != stored.stamps.size())
        finding("counts differ");
    for (const IndexedMessage& m : index.messages) {
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < index.messages.size(); ++i)
            if (index.messages[i].number == m.number)
                expected.push_back(i);
        if (view.messagesNumbered(m.number) != expected)
            finding("messages by number differ");
        for (std::size_t n = 0; n <= std::min<std::size_t>(m.name.size(), 3); ++n) {
            const std::string_view prefix = std::string_view(m.name).substr(0, n);
            std::vector<std::size_t> found = view.messagesBeginning(prefix);
            std::sort(found.begin(), found.end());
            std::vector<std::size_t> wanted;
            for (std::size_t i = 0; i < index.messages.size(); ++i)
                if (beginsFolded(index.messages[i].name, prefix))
                    wanted.push_back(i);
            if (found != wanted)
                finding("messages by name differ");
        }
    }
    if (!view.messagesNumbered(0xFFFF).empty() &&
        std::none_of(index.messages.begin(), index.messages.end(), [](const IndexedMessage& m) { return m.number == 0xFFFF; }))
        finding("a number found that no message has");
    for (const IndexedDefinition& d : index.definitions) {
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < index.definitions.size(); ++i)
            if (index.definitions[i].name == d.name)
                wanted.push_back(i);
        if (view.definitionsNamed(d.name) != wanted)
            finding("definitions by name differ");
    }
    // The kept table, entry by entry in its order.
    if (view.hasTable() != stored.table.has_value())
        finding("a kept table in one reading only");
    if (stored.table) {
        if (view.tableHeader() != stored.table->header || view.tableCount() != stored.table->entries.size())
            finding("the kept table differs");
        for (std::size_t i = 0; i < view.tableCount(); ++i) {
            const auto [number, name] = view.tableEntry(i);
            if (number != stored.table->entries[i].first || name != stored.table->entries[i].second)
                finding("a kept table's entry differs");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    StoredIndex stored;
    try {
        stored = decodeIndex(bytes, false);
    } catch (const IndexRefused&) {
        return 0;
    }
    // Questions are asked of the bytes only when a reading takes them whole,
    // as a lookup's sums make sure of.
    checkView(IndexView::open(bytes, false), stored);
    const std::string again = encodeIndex(stored);
    try {
        if (!sameStoredIndex(decodeIndex(again), stored))
            finding("written again, it reads back otherwise");
    } catch (const IndexRefused&) {
        finding("written again, it is refused");
    }
    return 0;
}
