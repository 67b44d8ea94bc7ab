// Filing one definition the header scan found: "WM_" and the name under the
// number, the later line with a number replacing the earlier one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/rows.h"
#include "table/types.h"

class CMapWordToOb;

// A number the table already holds as a message gets the new text in the
// record it has: the same table as replacing the record, without an
// allocation per line. Throws std::length_error for a new number when the
// table is full.
void fileMessage(CMapWordToOb& map, WORD id, std::string_view name);

// The last of blocks with room for size more bytes, a new one of at least
// 64 KiB when it has too little. A block is never grown past its room, so
// views of what it holds never move. Blocks: a container of std::string.
template <class Blocks>
std::string& blockWithRoom(Blocks& blocks, std::size_t size)
{
    constexpr std::size_t nBlock = 64 * 1024;
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < size) {
        blocks.emplace_back();
        blocks.back().reserve(size > nBlock ? size : nBlock);
    }
    return blocks.back();
}

// What the scan would file into an empty table, as views, for a face that
// only lists and looks up and would build the table's records only to read
// their names: one view per number, with the later name of a number in the
// place of the earlier, in the order the numbers are first filed.
class MessageViews {
public:
    MessageViews();
    MessageViews(MessageViews&&) noexcept;
    MessageViews& operator=(MessageViews&&) noexcept;
    ~MessageViews();

    // As fileMessage into an empty table: std::length_error for a new number
    // when nMaxCount are held. name is copied.
    void file(WORD id, std::string_view name);
    // The same for a full name that lies in text kept by keep().
    void fileKept(WORD id, std::string_view name);
    // Holds the object that holds text, as long as the views: the text's
    // bytes are to stay where they are.
    void keep(std::shared_ptr<const void> holder) { holders_.push_back(std::move(holder)); }
    // Into views that hold no number yet: messages, one per number, as if
    // filed in their order, their names in text kept by keep(); and, when
    // given, their list order (as listOrder gives it).
    void adopt(std::vector<MessageView> messages, std::optional<std::vector<std::uint32_t>> order);

    // A face that lists the messages asks for their list order before the
    // scan: a scan that can make it side by side with its reading does, and
    // takeListOrder then gives it (nullopt when it was not made).
    void askForListOrder() { wantsListOrder_ = true; }
    bool wantsListOrder() const { return wantsListOrder_; }
    std::optional<std::vector<std::uint32_t>> takeListOrder()
    {
        std::optional<std::vector<std::uint32_t>> order = std::move(order_);
        order_.reset();
        return order;
    }
    // Room for n numbers, so that filing up to n makes no copy of the views.
    void reserve(std::size_t n) { messages_.reserve(n); }
    // The number of numbers filed.
    std::size_t size() const { return messages_.size(); }

    const std::vector<MessageView>& messages() const { return messages_; }
    // The views, moved out: the names stay held here.
    std::vector<MessageView> takeMessages() { return std::move(messages_); }

private:
    std::vector<MessageView> messages_;
    std::unique_ptr<std::uint16_t[]> slotOf_;  // a number's place in messages_ plus one, 0 when not filed
    std::deque<std::string> blocks_;           // names copied, in blocks never grown past their room
    std::vector<std::shared_ptr<const void>> holders_;
    bool wantsListOrder_ = false;
    std::optional<std::vector<std::uint32_t>> order_;
};
