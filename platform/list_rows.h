// Rows for a list box, gathered and put in the list's order before the list
// takes them: plain data, no window system, so they can be made on any thread
// (the window's start makes them beside the cache's load) and handed to the
// list in one step (CListBox::AddStrings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CListRows {
public:
    // Room for rows more rows of bytes in all.
    void Reserve(std::size_t rows, std::size_t bytes);
    // Appends a row; rows keep the order in which they were added until Sort.
    void Add(std::string_view row);
    std::size_t GetCount() const { return m_start.size() - 1; }

    // Puts the rows in the order a sorted list box gives them (table/rows.h's
    // list order, equal rows in the order they were added): what adding them
    // one by one to an empty sorted list gives. Adding a row afterwards undoes it.
    void Sort();
    bool IsSorted() const { return m_bSorted; }

    // Row i in the order of adding.
    std::string_view Added(std::size_t i) const
    {
        return std::string_view(m_text.data() + m_start[i], m_start[i + 1] - m_start[i]);
    }

private:
    friend class RowModel;

    std::vector<char> m_text;              // the rows' bytes one after another, as added
    std::vector<std::uint32_t> m_start{0}; // where each row starts, with the end of the last
    std::vector<std::uint32_t> m_order;    // after Sort: the rows' indices in list order
    bool m_bSorted = false;
};
