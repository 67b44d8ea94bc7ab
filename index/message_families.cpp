#include "index/message_families.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

struct Block {
    std::int64_t first;
    std::int64_t last;
};

struct Family {
    std::string_view prefix;
    Block own;                  // plain numbers here are messages; {1, 0}: none
    bool privateNumbers = true;  // plain numbers 0x0400-0x7FFF are messages too
};

constexpr Block noBlock{1, 0};

// Each prefix is letters and one '_' at its end (see familyOf).
constexpr std::array<Family, 41> families{{
    {"WM_", {0x0000, 0xFFFF}},
    {"EM_", {0x00B0, 0x00DF}},
    {"SBM_", {0x00E0, 0x00EF}},
    {"BM_", {0x00F0, 0x00FF}},
    {"CBEM_", noBlock},
    {"CBM_", noBlock},
    {"CB_", {0x0140, 0x016F}},
    {"STM_", {0x0170, 0x017F}},
    {"LB_", {0x0180, 0x01CF}},
    {"DM_", {0x0240, 0x02FF}, false},
    {"CCM_", noBlock},
    {"LVM_", noBlock},
    {"TVM_", noBlock},
    {"HDM_", noBlock},
    {"TCM_", noBlock},
    {"TBM_", noBlock},
    {"TB_", noBlock},
    {"TTM_", noBlock},
    {"SB_", noBlock},
    {"PBM_", noBlock},
    {"UDM_", noBlock},
    {"RB_", noBlock},
    {"ACM_", noBlock},
    {"HKM_", noBlock},
    {"IPM_", noBlock},
    {"PGM_", noBlock},
    {"BCM_", noBlock},
    {"DTM_", noBlock},
    {"MCM_", noBlock},
    {"LM_", noBlock},
    {"TDM_", noBlock},
    {"CDM_", noBlock},
    {"PSM_", noBlock},
    {"BFFM_", noBlock},
    {"MCIWNDM_", noBlock},
    {"OCM_", noBlock},
    {"NIN_", noBlock},
    // Families whose prefix other constants share: only their own block, or
    // only what counts from WM_USER, is taken. MM_ is also the mapping modes
    // (MM_TEXT 1) and the multimedia product ids; FM_ the font flags of
    // winddi.h (FM_INFO_32BPP 0x0400); IE_ and NCM_ have no plain numbers.
    {"MM_", {0x03A0, 0x03DF}, false},
    {"NCM_", noBlock, false},
    {"IE_", noBlock, false},
    {"FM_", noBlock, false},
}};

static_assert(families[0].prefix == "WM_");  // see isMessage

// A prefix of up to eight bytes as one number, so that a name's prefix is
// compared with a family's at once rather than byte by byte.
constexpr std::uint64_t packed(std::string_view prefix)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(prefix[i])} << (8 * i);
    return key;
}

constexpr std::size_t nLongestPrefix = 8;

static_assert([] {
    for (const Family& f : families)
        if (f.prefix.size() < 2 || f.prefix.size() > nLongestPrefix)
            return false;
    return true;
}());

constexpr std::array<std::uint64_t, families.size()> packedPrefixes = [] {
    std::array<std::uint64_t, families.size()> keys{};
    for (std::size_t f = 0; f < families.size(); ++f)
        keys[f] = packed(families[f].prefix);
    return keys;
}();

// The families by their packed prefixes in a table of 256 slots that no two
// share: a name's family is then one multiplication and one comparison away,
// not a comparison with each of the families (the question is asked of
// every name of a header tree, several times). The multiplier is the first
// of a fixed series that puts each prefix in a slot of its own.
constexpr unsigned nSlotBits = 8;

constexpr std::size_t slotOf(std::uint64_t key, std::uint64_t multiplier)
{
    return static_cast<std::size_t>((key * multiplier) >> (64 - nSlotBits));
}

constexpr std::uint64_t nNoMultiplier = 0;

constexpr std::uint64_t slotMultiplier = [] {
    for (std::uint64_t k = 0; k < 1'000; ++k) {
        const std::uint64_t multiplier = 0x9E3779B97F4A7C15u * (2 * k + 1);
        std::array<bool, std::size_t{1} << nSlotBits> taken{};
        bool apart = true;
        for (const std::uint64_t key : packedPrefixes) {
            const std::size_t slot = slotOf(key, multiplier);
            apart = apart && !taken[slot];
            taken[slot] = true;
        }
        if (apart)
            return multiplier;
    }
    return nNoMultiplier;
}();
static_assert(slotMultiplier != nNoMultiplier);

// 1 + the family's place in families, or 0 for a slot of none.
constexpr std::array<std::uint8_t, std::size_t{1} << nSlotBits> familyInSlot = [] {
    std::array<std::uint8_t, std::size_t{1} << nSlotBits> slots{};
    for (std::size_t f = 0; f < families.size(); ++f)
        slots[slotOf(packedPrefixes[f], slotMultiplier)] = static_cast<std::uint8_t>(f + 1);
    return slots;
}();

// Every family's prefix is letters and one '_' at its end, so a name's family
// is found from its first '_' (within the first eight bytes, in all of them
// at once): it is asked of every name of a header tree.
const Family* familyOf(std::string_view name)
{
    if (name.size() < 3)  // a letter, the '_' and more
        return nullptr;
    // The first bytes as packed() packs them (the rest zero: no '_').
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t head = 0;
    std::memcpy(&head, name.data(), std::min(name.size(), nLongestPrefix));
    // A byte of head ^ "________" is zero where head has a '_': the lowest
    // such byte is the lowest whose top bit this sets (a higher byte may be
    // set by a borrow, never a lower one).
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t x = head ^ (ones * '_');
    const std::uint64_t underscores = (x - ones) & ~x & (ones << 7);
    if (underscores == 0)
        return nullptr;
    const std::size_t underscore = static_cast<std::size_t>(std::countr_zero(underscores)) / 8;
    if (underscore < 1 || underscore + 1 >= name.size())
        return nullptr;
    // The '_' ends the prefix, so equal numbers are equal prefixes.
    const std::uint64_t key =
        underscore + 1 == nLongestPrefix ? head : head & ((std::uint64_t{1} << (8 * (underscore + 1))) - 1);
    const std::size_t f = familyInSlot[slotOf(key, slotMultiplier)];
    return f != 0 && packedPrefixes[f - 1] == key ? &families[f - 1] : nullptr;
}

bool inBlock(std::int64_t value, Block block) { return value >= block.first && value <= block.last; }

}  // namespace

std::string_view messageFamily(std::string_view name)
{
    const Family* f = familyOf(name);
    return f == nullptr ? std::string_view() : f->prefix;
}

bool isMessageBase(std::string_view name, std::int64_t value)
{
    if (name == "WM_USER" || name == "WM_APP")
        return true;
    return (name.ends_with("_FIRST") || name.ends_with("__BASE")) && value >= 0x0400 && value <= 0xFFFF;
}

bool isMessage(std::string_view name, std::int64_t value, bool plainNumber, bool refersToMessage)
{
    const Family* f = familyOf(name);
    if (f == nullptr || value < 0 || value > 0xFFFF)
        return false;
    if (f == &families[0])  // WM_
        return true;
    if (name.ends_with("_FIRST") || name.ends_with("__BASE") || name.ends_with("_LAST") || name.ends_with("MSGMAX") ||
        name.ends_with("MSGFIRST"))
        return false;
    if (refersToMessage)
        return true;
    return plainNumber && (inBlock(value, f->own) || (f->privateNumbers && inBlock(value, {0x0400, 0x7FFF})));
}
