#include "index/header_index.h"

#include <unordered_set>
#include <utility>

#include "index/message_families.h"

HeaderIndex indexHeaderTree(HeaderTree tree)
{
    HeaderIndex index;
    index.files = std::move(tree.files);
    index.problems = std::move(tree.problems);
    const std::vector<Place> places = std::move(tree.places);
    Definitions defs(std::move(tree.definitions));

    // Only the family names and what they refer to are valued: most of a
    // header's definitions are types, flags and prototypes' helpers.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (!messageFamily(defs[i].name).empty())
            defs.valueOf(i);

    // Facts that follow references are built in the order values were made,
    // which puts every definition after those it refers to.
    std::vector<char> message(defs.size(), 0);
    std::vector<char> leadsToMessage(defs.size(), 0);  // a message or a base, or refers to one
    for (const std::size_t i : defs.valuedInOrder()) {
        bool refersToMessage = false;
        for (const std::size_t r : defs.referencesOf(i))
            refersToMessage |= leadsToMessage[r] != 0;
        const Value& v = defs.valueOf(i);
        const std::string_view name = defs[i].name;
        message[i] = v.number && isMessage(name, *v.number, defs.referencesOf(i).empty(), refersToMessage);
        leadsToMessage[i] = message[i] || refersToMessage || (v.number && isMessageBase(name, *v.number));
    }

    // Every plain definition with a number, for what a message's parameters mean.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].functionLike || defs[i].valueTooLong)
            continue;
        if (const Value& v = defs.valueOf(i); v.number)
            index.definitions.push_back({std::string(defs[i].name), *v.number, places[i], {}});
    }

    std::unordered_set<std::string> listed;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!message[i])
            continue;
        const auto number = static_cast<WORD>(*defs.valueOf(i).number);
        std::string key(defs[i].name);
        key += '=';
        key += std::to_string(number);
        if (!listed.insert(std::move(key)).second)
            continue;
        index.messages.push_back({std::string(defs[i].name), number, places[i], {}});
    }
    return index;
}

HeaderIndex buildHeaderIndex(const std::string& root, const std::vector<std::string>& includeDirs)
{
    return indexHeaderTree(readHeaderTree(root, includeDirs));
}

std::vector<const IndexedMessage*> messagesNumbered(const HeaderIndex& index, WORD number)
{
    std::vector<const IndexedMessage*> found;
    for (const IndexedMessage& m : index.messages)
        if (m.number == number)
            found.push_back(&m);
    return found;
}
