#include "meaning/decoder.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "meaning/notification_families.h"
#include "meaning/packings.h"

namespace {

// The top bit of a parameter: 16-bit Windows has a 16-bit wParam and a 32-bit
// lParam; elsewhere a parameter is 32 bits unless its value needs 64. A value
// whose high half only extends the sign of the low half (-1 as
// 0xFFFFFFFFFFFFFFFF) counts as 32 bits.
unsigned topBit(Parameter parameter, std::uint64_t value, bool win16)
{
    if (win16)
        return parameter == Parameter::wParam ? 15 : 31;
    const std::uint64_t high = value >> 32;
    const bool signExtended = high == 0xFFFFFFFFu && (value & 0x80000000u) != 0;
    return high == 0 || signExtended ? 31 : 63;
}

std::uint64_t bitsOf(std::uint64_t value, unsigned first, unsigned last)
{
    const unsigned width = last - first + 1;
    const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    return (value >> first) & mask;
}

std::string hex(std::uint64_t value, unsigned width)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", static_cast<int>((width + 3) / 4),
                  static_cast<unsigned long long>(value));
    return text;
}

std::int64_t signExtend(std::uint64_t value, unsigned width)
{
    if (width >= 64)
        return static_cast<std::int64_t>(value);
    const std::uint64_t sign = std::uint64_t{1} << (width - 1);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// Whether a constant v names the field's bits: equal, or a negative constant
// whose bits the field holds (HTERROR, -2, in a 16-bit field is 0xFFFE).
bool isNamedBy(std::int64_t v, std::uint64_t raw, unsigned width)
{
    if (v >= 0 || width >= 64)
        return static_cast<std::uint64_t>(v) == raw;
    return bitsOf(static_cast<std::uint64_t>(v), 0, width - 1) == raw;
}

const MeaningNames& namesOf(const DecodeContext& context)
{
    return context.names != nullptr ? *context.names : MeaningNames::builtIn();
}

class Decoder {
public:
    Decoder(const DecodeContext& context, std::uint64_t wParam, std::uint64_t lParam)
        : context_(context), names_(namesOf(context)), wParam_(wParam), lParam_(lParam)
    {
    }

    DecodedParameters decode(const MessagePacking& message)
    {
        DecodedParameters result;
        result.decoded = true;
        result.message = std::string(message.name);
        const std::string_view packing =
            context_.win16 && !message.packing16.empty() ? message.packing16 : message.packing32;
        fields_ = fieldsOf(packing);
        for (const Parameter parameter : {Parameter::wParam, Parameter::lParam}) {
            const std::uint64_t value = valueOf(parameter);
            const unsigned top = topBit(parameter, value, context_.win16);
            int highest = -1;
            for (const PackedField& f : fields_) {
                if (f.parameter != parameter)
                    continue;
                const unsigned last = f.last == toTop ? top : std::min<unsigned>(f.last, top);
                if (f.first > last)
                    continue;
                result.fields.push_back(field(f, value, last));
                highest = std::max(highest, static_cast<int>(last));
            }
            // Bits above the packing's fields: a 64-bit value where 32 bits
            // are packed, a 16-bit wParam given more.
            const unsigned from = static_cast<unsigned>(highest + 1);
            const bool signExtended = topBit(parameter, value, false) == 31 && from == 32;
            if (from < 64 && (value >> from) != 0 && !signExtended) {
                DecodedField rest;
                rest.parameter = nameOf(parameter);
                rest.firstBit = from;
                rest.lastBit = 63;
                rest.bits = std::to_string(from) + "-63";
                rest.field = "high bits";
                rest.raw = value >> from;
                rest.value = hex(rest.raw, 64 - from);
                rest.meaning = "not part of the packing, not zero";
                rest.flagged = true;
                result.fields.push_back(std::move(rest));
            }
        }
        result.namesFrom = usedBuiltIn_ && usedHeaders_ ? "headers and built-in"
                           : usedBuiltIn_              ? "built-in"
                           : usedHeaders_              ? "headers"
                           : names_.fromHeaders() ? "headers"
                                                           : "built-in";
        return result;
    }

private:
    static std::string nameOf(Parameter p) { return p == Parameter::wParam ? "wParam" : "lParam"; }

    std::uint64_t valueOf(Parameter p) const { return p == Parameter::wParam ? wParam_ : lParam_; }

    MeaningNames::Members set(std::string_view id)
    {
        MeaningNames::Members members = names_.constants(id);
        (members.fromHeaders ? usedHeaders_ : usedBuiltIn_) = true;
        return members;
    }

    // The names of the set equal to raw, joined by " or ", each once.
    std::string codeNames(std::string_view setId, std::uint64_t raw, unsigned width)
    {
        std::string joined;
        std::set<std::string_view> seen;
        for (const NamedNumber& n : set(setId).names)
            if (isNamedBy(n.value, raw, width) && seen.insert(n.name).second)
                joined += (joined.empty() ? "" : " or ") + n.name;
        return joined;
    }

    // The set's names of the bits of raw, joined by '|', the bits no name
    // covers after them in hexadecimal. shift: where the set's values stand
    // against the field's bits.
    std::string flagNames(std::string_view setId, std::uint64_t raw, unsigned shift)
    {
        const MeaningNames::Members members = set(setId);
        if (raw == 0) {
            for (const NamedNumber& n : members.names)
                if (n.value == 0)
                    return n.name;
            return "none";
        }
        std::string joined;
        std::uint64_t left = raw;
        std::set<std::string_view> seen;
        for (const NamedNumber& n : members.names) {
            if (n.value <= 0)
                continue;
            const std::uint64_t bits = static_cast<std::uint64_t>(n.value) >> shift;
            if (bits << shift != static_cast<std::uint64_t>(n.value) || (raw & bits) != bits)
                continue;
            if (!seen.insert(n.name).second)
                continue;
            joined += (joined.empty() ? "" : "|") + n.name;
            left &= ~bits;
        }
        if (left != 0)
            joined += (joined.empty() ? "" : "|") + hex(left, 16);
        return joined;
    }

    std::string messageNames(std::uint64_t raw)
    {
        std::string joined;
        for (const NamedNumber& n : names_.messagesNumbered(static_cast<WORD>(raw), context_.win16))
            if (joined.find(n.name) == std::string::npos)
                joined += (joined.empty() ? "" : " or ") + n.name;
        return joined.empty() ? "no name" : joined;
    }

    // WM_COMMAND's code: with no control, 0 is a menu and 1 an accelerator;
    // else the control's notification, by the class's family when one is
    // given, else by every notification name the code has.
    std::string commandCode(std::uint64_t raw)
    {
        std::uint64_t control = 0;
        for (const PackedField& f : fields_)
            if (f.field == "control") {
                const std::uint64_t value = valueOf(f.parameter);
                control = bitsOf(value, f.first, f.last == toTop ? topBit(f.parameter, value, context_.win16) : f.last);
            }
        if (control == 0 && raw <= 1)
            return raw == 0 ? "from a menu" : "from an accelerator";
        std::string joined;
        for (const NamedNumber& n : names_.notificationsOf(static_cast<std::uint32_t>(raw))) {
            const NotificationFamily* family = notificationFamilyOf(n.name);
            if (family == nullptr || family->carrier != "WM_COMMAND")
                continue;
            if (context_.windowClass != nullptr && !classUsesName(*context_.windowClass, n.name))
                continue;
            joined += (joined.empty() ? "" : " or ") + n.name;
        }
        (names_.notificationsFromHeaders() ? usedHeaders_ : usedBuiltIn_) = true;
        return joined.empty() ? "no name" : joined;
    }

    DecodedField field(const PackedField& f, std::uint64_t value, unsigned last)
    {
        DecodedField out;
        out.parameter = nameOf(f.parameter);
        out.firstBit = f.first;
        out.lastBit = last;
        out.bits = f.first == last ? std::to_string(f.first) : std::to_string(f.first) + "-" + std::to_string(last);
        out.field = std::string(f.field);
        const unsigned width = last - f.first + 1;
        const std::uint64_t raw = bitsOf(value, f.first, last);
        out.raw = raw;
        out.value = hex(raw, width);
        switch (f.kind) {
        case FieldKind::unused:
            out.flagged = raw != 0;
            out.meaning = raw == 0 ? "unused" : "unused, not zero";
            break;
        // Every row has a meaning: a count or coordinate gives its bits in
        // hexadecimal as a trace shows them, an id its decimal value as a
        // resource script writes it.
        case FieldKind::number: out.value = std::to_string(raw); out.meaning = hex(raw, width); break;
        case FieldKind::signedNumber:
            out.value = std::to_string(signExtend(raw, width));
            out.meaning = hex(raw, width);
            break;
        case FieldKind::identifier: out.meaning = std::to_string(raw); break;
        case FieldKind::boolean:
            if (width == 1)
                out.value = std::to_string(raw);
            out.meaning = raw != 0 ? "TRUE" : "FALSE";
            break;
        case FieldKind::flags: out.meaning = flagNames(f.detail, raw, 0); break;
        case FieldKind::flagsInPlace: out.meaning = flagNames(f.detail, raw, f.first); break;
        case FieldKind::code: {
            const std::string found = codeNames(f.detail, raw, width);
            out.meaning = found.empty() ? "no name" : found;
            break;
        }
        case FieldKind::sysCommand: {
            // The low four bits are the system's own (SC_ codes are multiples of 16).
            const std::string found = codeNames(f.detail, raw & ~std::uint64_t{0xF}, width);
            out.meaning = found.empty() ? "no name" : found;
            if ((raw & 0xF) != 0)
                out.meaning += " (low bits " + hex(raw & 0xF, 4) + ")";
            break;
        }
        case FieldKind::virtualKey: {
            const std::string found = codeNames("VK", raw, width);
            if (!found.empty())
                out.meaning = found;
            else if ((raw >= '0' && raw <= '9') || (raw >= 'A' && raw <= 'Z'))
                out.meaning = std::string("'") + static_cast<char>(raw) + "' key";
            else
                out.meaning = "no name";
            break;
        }
        case FieldKind::character:
            if (raw >= 0x20 && raw < 0x7F) {
                out.meaning = std::string("'") + static_cast<char>(raw) + "'";
            } else {
                char text[16];
                std::snprintf(text, sizeof text, "U+%04llX", static_cast<unsigned long long>(raw));
                out.meaning = raw <= 0x10FFFF ? text : "not a character";
            }
            break;
        case FieldKind::message: out.meaning = messageNames(raw); break;
        case FieldKind::notification: out.meaning = commandCode(raw); break;
        case FieldKind::handle: out.meaning = raw == 0 ? "null" : std::string(f.detail); break;
        case FieldKind::pointer: out.meaning = raw == 0 ? "null" : "pointer to " + std::string(f.detail); break;
        case FieldKind::textBuffer: {
            const std::uint64_t size = bitsOf(wParam_, 0, topBit(Parameter::wParam, wParam_, context_.win16));
            out.meaning = raw == 0 ? "null" : "pointer to a text buffer of " + std::to_string(size) + " characters";
            break;
        }
        }
        return out;
    }

    const DecodeContext& context_;
    const MeaningNames& names_;
    std::uint64_t wParam_;
    std::uint64_t lParam_;
    std::span<const PackedField> fields_;
    bool usedHeaders_ = false;
    bool usedBuiltIn_ = false;
};

const MessagePacking* packingFor(std::string_view message, bool win16)
{
    const MessagePacking* m = findMessagePacking(message);
    if (m == nullptr || (win16 ? m->number16 : m->number32) == noNumber)
        return nullptr;
    return m;
}

}  // namespace

bool hasPacking(std::string_view message, bool win16) { return packingFor(message, win16) != nullptr; }

DecodedParameters decodeParametersOf(std::string_view message, std::uint64_t wParam, std::uint64_t lParam,
                                     const DecodeContext& context)
{
    const MessagePacking* m = packingFor(message, context.win16);
    if (m == nullptr) {
        DecodedParameters none;
        none.namesFrom = namesOf(context).fromHeaders() ? "headers" : "built-in";
        return none;
    }
    return Decoder(context, wParam, lParam).decode(*m);
}

DecodedParameters decodeParameters(WORD message, std::uint64_t wParam, std::uint64_t lParam,
                                   const DecodeContext& context)
{
    std::vector<NamedNumber> found = namesOf(context).messagesNumbered(message, context.win16);
    std::vector<std::string_view> names;
    for (const NamedNumber& n : found)
        names.push_back(n.name);
    for (const std::size_t i : rankByClass(names, context.windowClass))
        if (hasPacking(names[i], context.win16))
            return decodeParametersOf(names[i], wParam, lParam, context);
    return decodeParametersOf("", wParam, lParam, context);
}
