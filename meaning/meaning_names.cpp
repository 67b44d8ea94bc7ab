/*
 * Answers each question from an index when there is one and otherwise from tables built into the
 * program. Constants and notifications fall back to the built-in tables when the index yields
 * none, while message lookups with an index return its answer even when empty. An object made from
 * an index has no facts of its own, so each fallback goes through the shared builtIn() instance.
 */
#include "meaning/meaning_names.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "meaning/constant_sets.h"
#include "meaning/meaning_names_lazy.h"
#include "meaning/notification_families.h"
#include "meaning/packings.h"
#include "meaning/words.h"

struct MeaningNames::Facts {
    std::unordered_map<std::string_view, std::vector<NamedNumber>> sets;
    std::vector<NamedNumber> notifications;
};

// Defaulted here rather than in the header because the unique_ptr members need Facts and Lazy
// complete to destroy them.
MeaningNames::MeaningNames() = default;
MeaningNames::MeaningNames(MeaningNames&&) noexcept = default;
MeaningNames& MeaningNames::operator=(MeaningNames&&) noexcept = default;
MeaningNames::~MeaningNames() = default;

MeaningNames MeaningNames::makeBuiltIn()
{
    MeaningNames names;
    names.facts_ = std::make_unique<Facts>();
    for (const BuiltInConstant& c : builtInConstants()) {
        NamedNumber n{std::string(c.name), c.value, {}, 0};
        // Codes are kept out of the sets map, so they are reached through notificationsOf, not
        // through the built-in lookup in constants.
        if (c.set == "codes")
            names.facts_->notifications.push_back(std::move(n));
        else
            names.facts_->sets[c.set].push_back(std::move(n));
    }
    return names;
}

const MeaningNames& MeaningNames::builtIn()
{
    static const MeaningNames instance = makeBuiltIn();
    return instance;
}

MeaningNames::Members MeaningNames::constants(std::string_view set) const
{
    if (index_ != nullptr) {
        const auto sets = constantSets();
        for (std::size_t i = 0; i < sets.size(); ++i)
            if (sets[i].id == set) {
                const std::vector<NamedNumber>& found = headerSet(i);
                if (!found.empty())
                    return {found, true};
            }
    }
    const auto& facts = builtIn().facts_->sets;
    const auto found = facts.find(set);
    if (found == facts.end())
        return {};
    // The span points into the static instance's vector; the one returned for headers points into
    // this object's lazy storage and is valid only as long as that is.
    return {found->second, false};
}

bool MeaningNames::notificationsFromHeaders() const { return index_ != nullptr && !headerNotifications().empty(); }

std::vector<NamedNumber> MeaningNames::notificationsOf(std::uint32_t code) const
{
    std::vector<NamedNumber> all;
    // All or nothing: once the headers define one notification, a code they lack gives an empty
    // list, not a built-in name.
    if (notificationsFromHeaders()) {
        all = headerNotificationsOf(code);
    } else {
        for (const NamedNumber& n : builtIn().facts_->notifications)
            if (codeMatches(n.value, code))
                all.push_back(n);
    }
    std::vector<NamedNumber> found;
    std::set<std::string> seen;
    // The first definition of a name wins, even if a later one spells the matching value
    // differently, such as -12 and 0xFFFFFFF4.
    for (NamedNumber& n : all)
        if (seen.insert(n.name).second)
            found.push_back(std::move(n));
    return found;
}

std::vector<NamedNumber> MeaningNames::messagesNumbered(WORD number, bool win16) const
{
    std::vector<NamedNumber> found;
    if (index_ != nullptr)
        return indexedMessagesNumbered(*index_, number);
    // noNumber is -1, which no WORD equals, so messages absent from that Windows drop out without
    // a test of their own.
    for (const MessagePacking& m : messagePackings())
        if ((win16 ? m.number16 : m.number32) == number)
            found.push_back({std::string(m.name), number, {}, 0});
    return found;
}

std::vector<NamedNumber> MeaningNames::messagesNamed(std::string_view name, bool win16) const
{
    std::vector<NamedNumber> found;
    if (index_ != nullptr)
        return indexedMessagesNamed(*index_, name);
    for (const MessagePacking& m : messagePackings()) {
        const int number = win16 ? m.number16 : m.number32;
        if (number != noNumber && equalIgnoringCase(m.name, name))
            found.push_back({std::string(m.name), number, {}, 0});
    }
    return found;
}
