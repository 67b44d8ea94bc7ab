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

// The first three characters of a notification name ("LVN", "NM_"), hashed
// into a filter that passes over nearly every other definition at once.
std::size_t hashOfThree(std::string_view name)
{
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return ((c(0) * 0x9E37u + c(1)) * 0x9E37u + c(2)) & 0xFFFFu;
}

const Leads& notificationLeads()
{
    static const Leads leads = [] {
        Leads l;
        for (const NotificationFamily& f : notificationFamilies())
            l.set(hashOfThree(f.prefix));
        return l;
    }();
    return leads;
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
        std::vector<NamedNumber>& members = lazy_->sets[set];
        for (std::size_t i = 0; i < index_->definitionCount(); ++i) {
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
        const Leads& leads = notificationLeads();
        for (std::size_t i = 0; i < index_->definitionCount(); ++i) {
            const std::string_view name = index_->definitionName(i);
            if (name.size() > 3 && leads.test(hashOfThree(name)) && notificationFamilyOf(name) != nullptr)
                lazy_->notifications.push_back(i);
        }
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
