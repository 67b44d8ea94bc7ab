// Inside MeaningNames: what an index's names are gathered into when first
// asked for, and the two questions to the index that meaning_names.cpp asks
// through meaning/index_names.cpp, the one file that reads the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "meaning/meaning_names.h"

struct MeaningNames::Lazy {
    explicit Lazy(std::size_t count) : setsOnce(count), sets(count) {}
    std::vector<std::once_flag> setsOnce;
    std::vector<std::vector<NamedNumber>> sets;  // beside constantSets()
    std::once_flag notificationsOnce;
    std::vector<std::size_t> notifications;  // positions of the index's definitions
};

std::vector<NamedNumber> indexedMessagesNumbered(const IndexView& index, WORD number);
std::vector<NamedNumber> indexedMessagesNamed(const IndexView& index, std::string_view name);
