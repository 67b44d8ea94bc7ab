// The one place where meaning/ reads the header index: its message names, its
// notification codes and the constants of the sets the packings name.
#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "index/index_file.h"
#include "meaning/constant_sets.h"
#include "meaning/meaning_names.h"
#include "meaning/meaning_names_lazy.h"
#include "meaning/notification_families.h"
#include "meaning/words.h"

namespace {

// The first two characters of a name, as a filter that passes over nearly
// every definition of a tree with one look at a bit.
std::size_t leadOf(std::string_view name)
{
    const auto byte = [&](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    return byte(0) << 8 | byte(1);
}

using Leads = std::bitset<65536>;

// Which names belong to a set: exact names, and prefixes (see ConstantSet).
struct SetNames {
    std::unordered_set<std::string_view> exact;
    std::vector<std::string_view> prefixes;
    Leads leads;

    bool contains(std::string_view name) const
    {
        if (!leads.test(leadOf(name)))
            return false;
        // A set's bases and bounds name no value of a field.
        if (name.ends_with("_FIRST") || name.ends_with("_LAST") || name.ends_with("_MAX") || name.ends_with("_MIN"))
            return false;
        if (exact.contains(name))
            return true;
        return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
    }
};

// The names of one set, made when a decoding first needs that set.
std::unique_ptr<SetNames> setNamesOf(const ConstantSet& set)
{
    auto names = std::make_unique<SetNames>();
    const auto add = [&](std::string_view word, bool prefix) {
        if (prefix)
            names->prefixes.push_back(word);
        else
            names->exact.insert(word);
        if (word.size() >= 2) {
            names->leads.set(leadOf(word));
        } else {
            for (unsigned second = 0; second < 256; ++second)
                names->leads.set(leadOf(word) | second);
        }
    };
    forEachWord(set.headerNames, [&](std::string_view word) { add(word, word.ends_with('_')); });
    for (const BuiltInConstant& c : builtInConstants())
        if (c.set == set.id)
            add(c.name, false);
    return names;
}

// The positions, in index order, of the definitions whose names begin with
// one of prefixes or equal one of names, found through the index's table of
// names: a lookup reads a few pages of the kept index, not every definition.
std::vector<std::size_t> definitionsCalled(const IndexView& index, const std::vector<std::string_view>& prefixes,
                                           const std::vector<std::string_view>& names)
{
    std::vector<std::size_t> found;
    for (const std::string_view prefix : prefixes)
        for (const std::size_t i : index.definitionsBeginning(prefix))
            found.push_back(i);
    for (const std::string_view name : names)
        for (const std::size_t i : index.definitionsNamed(name))
            found.push_back(i);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

NamedNumber named(const IndexView& index, const std::string& name, std::int64_t value, const Place& place)
{
    return {name, value, place.file < index.fileCount() ? std::string(index.file(place.file)) : std::string(),
            place.line};
}

}  // namespace

MeaningNames MeaningNames::fromIndex(const IndexView& index)
{
    MeaningNames names;
    names.index_ = &index;
    names.lazy_ = std::make_unique<Lazy>(constantSets().size());
    return names;
}

const std::vector<NamedNumber>& MeaningNames::headerSet(std::size_t set) const
{
    std::call_once(lazy_->setsOnce[set], [&] {
        const std::unique_ptr<SetNames> belongs = setNamesOf(constantSets()[set]);
        const std::vector<std::string_view> exact(belongs->exact.begin(), belongs->exact.end());
        std::vector<NamedNumber>& members = lazy_->sets[set];
        for (const std::size_t i : definitionsCalled(*index_, belongs->prefixes, exact)) {
            if (!belongs->contains(index_->definitionName(i)))
                continue;
            const IndexedDefinition d = index_->definition(i);
            // A name defined with the same value in several #if branches, once.
            const bool again = std::any_of(members.begin(), members.end(), [&](const NamedNumber& m) {
                return m.name == d.name && m.value == d.value;
            });
            if (!again)
                members.push_back(named(*index_, d.name, d.value, d.place));
        }
    });
    return lazy_->sets[set];
}

const std::vector<std::size_t>& MeaningNames::headerNotifications() const
{
    std::call_once(lazy_->notificationsOnce, [&] {
        std::vector<std::string_view> prefixes;
        for (const NotificationFamily& f : notificationFamilies())
            prefixes.push_back(f.prefix);
        for (const std::size_t i : definitionsCalled(*index_, prefixes, {}))
            if (notificationFamilyOf(index_->definitionName(i)) != nullptr)
                lazy_->notifications.push_back(i);
    });
    return lazy_->notifications;
}

std::vector<NamedNumber> MeaningNames::headerNotificationsOf(std::uint32_t code) const
{
    std::vector<NamedNumber> found;
    for (const std::size_t i : headerNotifications()) {
        const IndexedDefinition d = index_->definition(i);
        if (codeMatches(d.value, code))
            found.push_back(named(*index_, d.name, d.value, d.place));
    }
    return found;
}

std::vector<NamedNumber> indexedMessagesNumbered(const IndexView& index, WORD number)
{
    std::vector<NamedNumber> found;
    for (const std::size_t i : index.messagesNumbered(number)) {
        const IndexedMessage m = index.message(i);
        found.push_back(named(index, m.name, m.number, m.place));
    }
    return found;
}

std::vector<NamedNumber> indexedMessagesNamed(const IndexView& index, std::string_view name)
{
    // Names equal but for case are among those that begin so; in index order.
    std::vector<std::size_t> positions = index.messagesBeginning(name);
    std::sort(positions.begin(), positions.end());
    std::vector<NamedNumber> found;
    for (const std::size_t i : positions) {
        if (!equalIgnoringCase(index.messageName(i), name))
            continue;
        const IndexedMessage m = index.message(i);
        found.push_back(named(index, m.name, m.number, m.place));
    }
    return found;
}
