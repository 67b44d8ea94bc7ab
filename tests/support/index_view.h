// A header index as the command line meets it: encoded as a kept index file
// is, and read through a view of those bytes.
#pragma once

#include <string>
#include <utility>

#include "index/index_file.h"

namespace test_support {

class ViewedIndex {
public:
    explicit ViewedIndex(HeaderIndex index)
        : bytes_(encodeIndex(StoredIndex{{}, {}, std::move(index), {}})), view_(IndexView::open(bytes_))
    {
    }
    ViewedIndex(const ViewedIndex&) = delete;
    ViewedIndex& operator=(const ViewedIndex&) = delete;

    operator const IndexView&() const { return view_; }
    const IndexView& view() const { return view_; }

private:
    std::string bytes_;
    IndexView view_;
};

}  // namespace test_support
