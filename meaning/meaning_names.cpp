#include "meaning/meaning_names.h"

#include <algorithm>
#include <set>

#include "meaning/constant_sets.h"
#include "meaning/notification_families.h"
#include "meaning/packings.h"
#include "meaning/words.h"

MeaningNames MeaningNames::makeBuiltIn()
{
    MeaningNames names;
    for (const BuiltInConstant& c : builtInConstants()) {
        NamedNumber n{std::string(c.name), c.value, {}, 0};
        if (c.set == "codes")
            names.notifications_.push_back(std::move(n));
        else
            names.sets_[std::string(c.set)].push_back(std::move(n));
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
    if (fromHeaders_) {
        const auto found = sets_.find(std::string(set));
        if (found != sets_.end() && !found->second.empty())
            return {found->second, true};
    }
    const auto& facts = builtIn().sets_;
    const auto found = facts.find(std::string(set));
    if (found == facts.end())
        return {};
    return {found->second, false};
}

std::vector<const NamedNumber*> MeaningNames::notificationsOf(std::uint32_t code) const
{
    const std::vector<NamedNumber>& all = notificationsFromHeaders_ ? notifications_ : builtIn().notifications_;
    std::vector<const NamedNumber*> found;
    std::set<std::string_view> seen;
    for (const NamedNumber& n : all)
        if (codeMatches(n.value, code) && seen.insert(n.name).second)
            found.push_back(&n);
    return found;
}

std::vector<NamedNumber> MeaningNames::messagesNumbered(WORD number, bool win16) const
{
    std::vector<NamedNumber> found;
    if (fromHeaders_) {
        std::vector<std::size_t> at;
        const auto [first, last] = messagesByNumber_.equal_range(number);
        for (auto it = first; it != last; ++it)
            at.push_back(it->second);
        std::sort(at.begin(), at.end());
        for (const std::size_t i : at)
            found.push_back(messages_[i]);
        return found;
    }
    for (const MessagePacking& m : messagePackings())
        if ((win16 ? m.number16 : m.number32) == number)
            found.push_back({std::string(m.name), number, {}, 0});
    return found;
}

std::vector<NamedNumber> MeaningNames::messagesNamed(std::string_view name, bool win16) const
{
    std::vector<NamedNumber> found;
    if (fromHeaders_) {
        for (const NamedNumber& m : messages_)
            if (equalIgnoringCase(m.name, name))
                found.push_back(m);
        return found;
    }
    for (const MessagePacking& m : messagePackings()) {
        const int number = win16 ? m.number16 : m.number32;
        if (number != noNumber && equalIgnoringCase(m.name, name))
            found.push_back({std::string(m.name), number, {}, 0});
    }
    return found;
}
