/*
 * Files a number and its name in one of two forms, a later name replacing the earlier. fileMessage
 * writes into the map's own records; MessageViews keeps a vector of views and an array, indexed by
 * number, of places in it. file copies the name and passes a view of the copy to fileKept, while
 * adopt takes a finished list and fills the array from it.
 */
#include "table/message_filing.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "table/header_scan.h"
#include "table/messages.h"
#include "table/word_map.h"

void fileMessage(CMapWordToOb& map, WORD id, std::string_view name)
{
    CObject* existing = nullptr;
    // An object of another class under this number is not written to; SetAt below files a new
    // record there instead.
    if (map.Lookup(id, existing) && existing->GetRuntimeClass() == &CMessages::classCMessages) {
        auto* record = static_cast<CMessages*>(existing);
        record->messageText.assign(msgType);
        record->messageText.append(name);
        return;
    }
    auto fresh = std::make_unique<CMessages>();
    fresh->messageText.reserve(msgType.size() + name.size());
    fresh->messageText.assign(msgType);
    fresh->messageText.append(name);
    map.SetAt(id, std::move(fresh));
}

MessageViews::MessageViews() : slotOf_(new std::uint16_t[0x10000]()) {}
MessageViews::MessageViews(MessageViews&&) noexcept = default;
MessageViews& MessageViews::operator=(MessageViews&&) noexcept = default;
MessageViews::~MessageViews() = default;

void MessageViews::fileKept(WORD id, std::string_view name)
{
    order_.reset();  // an order made before no longer holds
    if (const std::uint16_t slot = slotOf_[id]; slot != 0) {
        messages_[slot - 1u].name = name;
        return;
    }
    if (messages_.size() >= static_cast<std::size_t>(CMapWordToOb::nMaxCount))
        throw std::length_error("the message table is full (32767 entries)");
    messages_.push_back(MessageView{name, id});
    // Read after the push, the size is the place plus one: the first number filed gets 1 and is
    // found again at messages_[0].
    slotOf_[id] = static_cast<std::uint16_t>(messages_.size());
}

void MessageViews::file(WORD id, std::string_view name)
{
    // The full name, as the table's record holds it, in a block of names
    // that is never grown past what it has room for, so no view moves.
    const std::size_t size = msgType.size() + name.size();
    std::string& block = blockWithRoom(blocks_, size);
    // Taken before the appends, because the block may already hold earlier names.
    const std::size_t at = block.size();
    block.append(msgType);
    block.append(name);
    fileKept(id, std::string_view(block).substr(at, size));
}

void MessageViews::adopt(std::vector<MessageView> messages, std::optional<std::vector<std::uint32_t>> order)
{
    // The slots are filled below but not cleared first, so numbers filed earlier would keep places
    // in a list that is gone.
    if (!messages_.empty())
        throw std::logic_error("views adopted by views that hold numbers");
    if (messages.size() > static_cast<std::size_t>(CMapWordToOb::nMaxCount))
        throw std::length_error("the message table is full (32767 entries)");
    messages_ = std::move(messages);
    for (std::size_t i = 0; i < messages_.size(); ++i)
        slotOf_[messages_[i].id] = static_cast<std::uint16_t>(i + 1);
    order_ = std::move(order);
}


