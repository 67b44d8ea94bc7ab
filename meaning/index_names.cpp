// The one place where meaning/ reads the header index: its message names, its
// notification codes and the constants of the sets the packings name.
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/header_index.h"
#include "meaning/constant_sets.h"
#include "meaning/meaning_names.h"
#include "meaning/notification_families.h"
#include "meaning/words.h"

namespace {

// Which sets a name belongs to: exact names in a table, prefixes in a list.
class SetMembership {
public:
    SetMembership()
    {
        for (const ConstantSet& set : constantSets()) {
            forEachWord(set.headerNames, [&](std::string_view word) {
                if (word.ends_with('_'))
                    prefixes_.emplace_back(word, set.id);
                else
                    exact_.emplace(word, set.id);
            });
        }
        for (const BuiltInConstant& c : builtInConstants())
            if (c.set != "codes")
                exact_.emplace(c.name, c.set);
    }

    template <typename Take>
    void forEachSetOf(std::string_view name, Take&& take) const
    {
        // A set's bases and bounds name no value of a field.
        if (name.ends_with("_FIRST") || name.ends_with("_LAST") || name.ends_with("_MAX") || name.ends_with("_MIN"))
            return;
        const auto [first, last] = exact_.equal_range(name);
        for (auto it = first; it != last; ++it)
            take(it->second);
        for (const auto& [prefix, set] : prefixes_)
            if (name.starts_with(prefix) && exact_.find(name) == exact_.end())
                take(set);
    }

private:
    std::unordered_multimap<std::string_view, std::string_view> exact_;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes_;
};

}  // namespace

MeaningNames MeaningNames::fromIndex(const HeaderIndex& index)
{
    static const SetMembership membership;
    MeaningNames names;
    names.fromHeaders_ = true;
    const auto fileOf = [&index](const Place& place) {
        return place.file < index.files.size() ? index.files[place.file] : std::string();
    };
    for (const IndexedDefinition& d : index.definitions) {
        if (notificationFamilyOf(d.name) != nullptr)
            names.notifications_.push_back({d.name, d.value, fileOf(d.place), d.place.line});
        membership.forEachSetOf(d.name, [&](std::string_view set) {
            std::vector<NamedNumber>& members = names.sets_[std::string(set)];
            for (const NamedNumber& m : members)
                if (m.name == d.name && m.value == d.value)
                    return;
            members.push_back({d.name, d.value, fileOf(d.place), d.place.line});
        });
    }
    names.notificationsFromHeaders_ = !names.notifications_.empty();
    names.messages_.reserve(index.messages.size());
    for (const IndexedMessage& m : index.messages) {
        names.messagesByNumber_.emplace(m.number, names.messages_.size());
        names.messages_.push_back({m.name, m.number, fileOf(m.place), m.place.line});
    }
    return names;
}
