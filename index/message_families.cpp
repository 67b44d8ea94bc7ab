#include "index/message_families.h"

#include <array>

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

// Every family's prefix is letters and one '_' at its end, so a name's family
// is found from its first '_': it is asked of every name of a header tree.
const Family* familyOf(std::string_view name)
{
    // Every prefix is two to nine bytes: most names of a tree are told apart
    // before the table is looked at.
    constexpr std::size_t nLongestPrefix = 9;
    const std::size_t underscore = name.substr(0, nLongestPrefix).find('_');
    if (underscore == std::string_view::npos || underscore < 1 || underscore + 1 >= name.size())
        return nullptr;
    const std::string_view prefix = name.substr(0, underscore + 1);
    for (const Family& f : families)
        if (f.prefix.size() == prefix.size() && f.prefix == prefix)
            return &f;
    return nullptr;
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
    if (f->prefix == "WM_")
        return true;
    if (name.ends_with("_FIRST") || name.ends_with("__BASE") || name.ends_with("_LAST") || name.ends_with("MSGMAX") ||
        name.ends_with("MSGFIRST"))
        return false;
    if (refersToMessage)
        return true;
    return plainNumber && (inBlock(value, f->own) || (f->privateNumbers && inBlock(value, {0x0400, 0x7FFF})));
}
