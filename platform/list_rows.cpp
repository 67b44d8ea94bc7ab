#include "platform/list_rows.h"

#include <span>

#include "table/rows.h"

void CListRows::Reserve(std::size_t rows, std::size_t bytes)
{
    m_text.reserve(m_text.size() + bytes);
    m_start.reserve(m_start.size() + rows);
}

void CListRows::Add(std::string_view row)
{
    m_text.insert(m_text.end(), row.begin(), row.end());
    m_start.push_back(static_cast<std::uint32_t>(m_text.size()));
    if (m_bSorted) {
        m_order.clear();
        m_bSorted = false;
    }
}

void CListRows::Sort()
{
    // The sort a sorted list makes of the rows it held back: the same function
    // over the same bytes, so the order is the one the list would make.
    m_order = listOrder(m_text.data(), std::span<const std::uint32_t>(m_start));
    m_bSorted = true;
}
