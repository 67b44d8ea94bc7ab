#include "meaning/decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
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

// A number's text is written by hand rather than formatted: a trace's every
// line that gives its parameters has a few of them.

// value's hexadecimal digits, at least minDigits of them.
void appendHexDigits(std::string& out, std::uint64_t value, unsigned minDigits, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const unsigned needed = value == 0 ? 1 : (64 - static_cast<unsigned>(std::countl_zero(value)) + 3) / 4;
    char text[16];
    const unsigned count = std::min(std::max(needed, minDigits), 16u);  // a field has at most 64 bits
    for (unsigned i = 0; i < count; ++i)
        text[i] = digits[(value >> (4 * (count - 1 - i))) & 0xF];
    out.append(text, count);
}

// "0x" and as many digits as width bits take: 0x0065 for a 16-bit field.
void appendHex(std::string& out, std::uint64_t value, unsigned width)
{
    const unsigned minDigits = (width + 3) / 4;
    const unsigned needed = value == 0 ? 1 : (64 - static_cast<unsigned>(std::countl_zero(value)) + 3) / 4;
    const unsigned count = std::min(std::max(needed, minDigits), 16u);  // a field has at most 64 bits
    char text[18] = {'0', 'x'};
    for (unsigned i = 0; i < count; ++i)
        text[2 + i] = "0123456789abcdef"[(value >> (4 * (count - 1 - i))) & 0xF];
    out.append(text, 2 + count);
}

// out made text. A decoding's strings mostly hold the same text as the last
// decoding of the same packing: a comparison costs less than a string's
// general assignment (which allows for text inside itself).
void setText(std::string& out, std::string_view text)
{
    if (out.size() != text.size() || std::memcmp(out.data(), text.data(), text.size()) != 0)
        out.assign(text);
}

// A field's bits as the output names them, "0-15", or "7" for one bit
// unless range, written at once (a field of every decoded line has them).
void setBits(std::string& out, unsigned first, unsigned last, bool range)
{
    char text[8];
    std::size_t n = 0;
    const auto put = [&](unsigned bit) {  // a bit's number is below 100
        if (bit >= 10)
            text[n++] = static_cast<char>('0' + bit / 10);
        text[n++] = static_cast<char>('0' + bit % 10);
    };
    put(first);
    if (range || first != last) {
        text[n++] = '-';
        put(last);
    }
    setText(out, std::string_view(text, n));
}

void appendDecimal(std::string& out, std::uint64_t value)
{
    char text[20];
    char* at = text + sizeof text;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(at, static_cast<std::size_t>(text + sizeof text - at));
}

void appendSignedDecimal(std::string& out, std::int64_t value)
{
    if (value < 0)
        out += '-';
    appendDecimal(out, value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value));
}

// The names of many constant sets repeat one name (headers defining it under
// several conditions): a name counts once, at its first member that passes.
template <typename Passes>
bool passedBefore(std::span<const NamedNumber> names, std::size_t i, Passes passes)
{
    for (std::size_t j = 0; j < i; ++j)
        if (names[j].name == names[i].name && passes(names[j]))
            return true;
    return false;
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
    // scratch null: result starts empty and gets fields of its own.
    // entry: scratch's for the message, when scratch is not null.
    Decoder(const DecodeContext& context, std::uint64_t wParam, std::uint64_t lParam, DecodeScratch* scratch,
            DecodeScratch::Packing* entry)
        : context_(context), names_(namesOf(context)), wParam_(wParam), lParam_(lParam), scratch_(scratch),
          entry_(entry)
    {
    }

    void decode(const MessagePacking& message, DecodedParameters& result)
    {
        result.decoded = true;
        setText(result.message, message.name);
        const std::string_view packing =
            context_.win16 && !message.packing16.empty() ? message.packing16 : message.packing32;
        fields_ = entry_ != nullptr ? entry_->fields : fieldsOf(packing);
        std::size_t used = 0;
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
                field(f, value, last, next(result, used));
                highest = std::max(highest, static_cast<int>(last));
            }
            // Bits above the packing's fields: a 64-bit value where 32 bits
            // are packed, a 16-bit wParam given more.
            const unsigned from = static_cast<unsigned>(highest + 1);
            const bool signExtended = topBit(parameter, value, false) == 31 && from == 32;
            if (from < 64 && (value >> from) != 0 && !signExtended) {
                DecodedField& rest = next(result, used);
                setText(rest.parameter, nameOf(parameter));
                rest.firstBit = from;
                rest.lastBit = 63;
                setBits(rest.bits, from, 63, true);
                setText(rest.field, "high bits");
                rest.raw = value >> from;
                rest.value.clear();
                appendHex(rest.value, rest.raw, 64 - from);
                setText(rest.meaning, "not part of the packing, not zero");
                rest.flagged = true;
            }
        }
        if (scratch_ != nullptr)
            scratch_->keepFields(result, used);
        else
            result.fields.resize(used);
        setText(result.namesFrom, usedBuiltIn_ && usedHeaders_ ? "headers and built-in"
                                  : usedBuiltIn_              ? "built-in"
                                  : usedHeaders_              ? "headers"
                                  : names_.fromHeaders()      ? "headers"
                                                              : "built-in");
    }

private:
    static std::string_view nameOf(Parameter p) { return p == Parameter::wParam ? "wParam" : "lParam"; }

    std::uint64_t valueOf(Parameter p) const { return p == Parameter::wParam ? wParam_ : lParam_; }

    // The result's next field; filled before the one after it is asked for.
    DecodedField& next(DecodedParameters& result, std::size_t& used)
    {
        if (scratch_ != nullptr)
            return scratch_->fieldAfter(result, used++);
        if (used < result.fields.size())
            return result.fields[used++];
        ++used;
        return result.fields.emplace_back();
    }

    // The constant set id of f, one of fields_: found once per packing with a scratch.
    MeaningNames::Members set(const PackedField& f, std::string_view id)
    {
        std::optional<MeaningNames::Members>* kept = nullptr;
        if (entry_ != nullptr)
            kept = &entry_->sets[static_cast<std::size_t>(&f - fields_.data())];
        const MeaningNames::Members members = kept != nullptr && *kept ? **kept : names_.constants(id);
        if (kept != nullptr)
            *kept = members;
        (members.fromHeaders ? usedHeaders_ : usedBuiltIn_) = true;
        return members;
    }

    // The names of the set equal to raw, joined by " or ", each once, after joined.
    void codeNames(const MeaningNames::Members& set, std::uint64_t raw, unsigned width, std::string& joined)
    {
        const std::span<const NamedNumber> names = set.names;
        const auto passes = [&](const NamedNumber& n) { return isNamedBy(n.value, raw, width); };
        for (std::size_t i = 0; i < names.size(); ++i)
            if (passes(names[i]) && !passedBefore(names, i, passes)) {
                if (!joined.empty())
                    joined += " or ";
                joined += names[i].name;
            }
    }

    // The set's names of the bits of raw, joined by '|', the bits no name
    // covers after them in hexadecimal, after joined (empty). shift: where
    // the set's values stand against the field's bits.
    void flagNames(const MeaningNames::Members& members, std::uint64_t raw, unsigned shift, std::string& joined)
    {
        if (raw == 0) {
            for (const NamedNumber& n : members.names)
                if (n.value == 0) {
                    joined += n.name;
                    return;
                }
            joined += "none";
            return;
        }
        const auto passes = [&](const NamedNumber& n) {
            if (n.value <= 0)
                return false;
            const std::uint64_t bits = static_cast<std::uint64_t>(n.value) >> shift;
            return bits << shift == static_cast<std::uint64_t>(n.value) && (raw & bits) == bits;
        };
        std::uint64_t left = raw;
        for (std::size_t i = 0; i < members.names.size(); ++i) {
            const NamedNumber& n = members.names[i];
            if (!passes(n) || passedBefore(members.names, i, passes))
                continue;
            if (!joined.empty())
                joined += '|';
            joined += n.name;
            left &= ~(static_cast<std::uint64_t>(n.value) >> shift);
        }
        if (left != 0) {
            if (!joined.empty())
                joined += '|';
            appendHex(joined, left, 16);
        }
    }

    void messageNames(std::uint64_t raw, std::string& joined)
    {
        for (const NamedNumber& n : names_.messagesNumbered(static_cast<WORD>(raw), context_.win16))
            if (joined.find(n.name) == std::string::npos) {
                if (!joined.empty())
                    joined += " or ";
                joined += n.name;
            }
        if (joined.empty())
            joined += "no name";
    }

    // WM_COMMAND's code: with no control, 0 is a menu and 1 an accelerator;
    // else the control's notification, by the class's family when one is
    // given, else by every notification name the code has.
    void commandCode(std::uint64_t raw, std::string& joined)
    {
        std::uint64_t control = 0;
        for (const PackedField& f : fields_)
            if (f.field == "control") {
                const std::uint64_t value = valueOf(f.parameter);
                control = bitsOf(value, f.first, f.last == toTop ? topBit(f.parameter, value, context_.win16) : f.last);
            }
        if (control == 0 && raw <= 1) {
            joined += raw == 0 ? "from a menu" : "from an accelerator";
            return;
        }
        // Worked out once per code and class with a scratch: the names are
        // found by a look at every notification.
        const auto code = static_cast<std::uint32_t>(raw);
        if (scratch_ != nullptr) {
            const DecodeScratch::CommandNames* kept = scratch_->commandNames(code, context_.windowClass);
            if (kept == nullptr) {
                DecodeScratch::CommandNames names;
                commandNames(code, names.joined);
                names.fromHeaders = names_.notificationsFromHeaders();
                kept = &scratch_->keepCommandNames(code, context_.windowClass, std::move(names));
            }
            joined += kept->joined;
            (kept->fromHeaders ? usedHeaders_ : usedBuiltIn_) = true;
            return;
        }
        commandNames(code, joined);
        (names_.notificationsFromHeaders() ? usedHeaders_ : usedBuiltIn_) = true;
    }

    // The control notifications of the code (the class's family only when a
    // class is given), joined by " or "; "no name" when there is none.
    void commandNames(std::uint32_t code, std::string& joined)
    {
        for (const NamedNumber& n : names_.notificationsOf(code)) {
            const NotificationFamily* family = notificationFamilyOf(n.name);
            if (family == nullptr || family->carrier != "WM_COMMAND")
                continue;
            if (context_.windowClass != nullptr && !classUsesName(*context_.windowClass, n.name))
                continue;
            if (!joined.empty())
                joined += " or ";
            joined += n.name;
        }
        if (joined.empty())
            joined += "no name";
    }

    // Every member of out is set: out may hold an earlier field.
    void field(const PackedField& f, std::uint64_t value, unsigned last, DecodedField& out)
    {
        setText(out.parameter, nameOf(f.parameter));
        out.firstBit = f.first;
        out.lastBit = last;
        setBits(out.bits, f.first, last, false);
        setText(out.field, f.field);
        const unsigned width = last - f.first + 1;
        const std::uint64_t raw = bitsOf(value, f.first, last);
        out.raw = raw;
        out.flagged = false;
        out.value.clear();
        out.meaning.clear();
        std::string& meaning = out.meaning;
        switch (f.kind) {
        case FieldKind::unused:
            appendHex(out.value, raw, width);
            out.flagged = raw != 0;
            meaning += raw == 0 ? "unused" : "unused, not zero";
            break;
        // Every row has a meaning: a count or coordinate gives its bits in
        // hexadecimal as a trace shows them, an id its decimal value as a
        // resource script writes it.
        case FieldKind::number:
            appendDecimal(out.value, raw);
            appendHex(meaning, raw, width);
            break;
        case FieldKind::signedNumber:
            appendSignedDecimal(out.value, signExtend(raw, width));
            appendHex(meaning, raw, width);
            break;
        case FieldKind::identifier:
            appendHex(out.value, raw, width);
            appendDecimal(meaning, raw);
            break;
        case FieldKind::boolean:
            if (width == 1)
                appendDecimal(out.value, raw);
            else
                appendHex(out.value, raw, width);
            meaning += raw != 0 ? "TRUE" : "FALSE";
            break;
        default:
            appendHex(out.value, raw, width);
            meaningOf(f, raw, width, meaning);
            break;
        }
    }

    // The meaning of a field whose value is its bits in hexadecimal.
    void meaningOf(const PackedField& f, std::uint64_t raw, unsigned width, std::string& meaning)
    {
        switch (f.kind) {
        case FieldKind::unused:
        case FieldKind::number:
        case FieldKind::signedNumber:
        case FieldKind::identifier:
        case FieldKind::boolean: break;  // field's own
        case FieldKind::flags: flagNames(set(f, f.detail), raw, 0, meaning); break;
        case FieldKind::flagsInPlace: flagNames(set(f, f.detail), raw, f.first, meaning); break;
        case FieldKind::code:
            codeNames(set(f, f.detail), raw, width, meaning);
            if (meaning.empty())
                meaning += "no name";
            break;
        case FieldKind::sysCommand:
            // The low four bits are the system's own (SC_ codes are multiples of 16).
            codeNames(set(f, f.detail), raw & ~std::uint64_t{0xF}, width, meaning);
            if (meaning.empty())
                meaning += "no name";
            if ((raw & 0xF) != 0) {
                meaning += " (low bits ";
                appendHex(meaning, raw & 0xF, 4);
                meaning += ')';
            }
            break;
        case FieldKind::virtualKey:
            codeNames(set(f, "VK"), raw, width, meaning);
            if (!meaning.empty())
                break;
            if ((raw >= '0' && raw <= '9') || (raw >= 'A' && raw <= 'Z')) {
                meaning += '\'';
                meaning += static_cast<char>(raw);
                meaning += "' key";
            } else {
                meaning += "no name";
            }
            break;
        case FieldKind::character:
            if (raw >= 0x20 && raw < 0x7F) {
                meaning += '\'';
                meaning += static_cast<char>(raw);
                meaning += '\'';
            } else if (raw <= 0x10FFFF) {
                meaning += "U+";
                appendHexDigits(meaning, raw, 4, true);
            } else {
                meaning += "not a character";
            }
            break;
        case FieldKind::message: messageNames(raw, meaning); break;
        case FieldKind::notification: commandCode(raw, meaning); break;
        case FieldKind::handle: meaning += raw == 0 ? std::string_view("null") : f.detail; break;
        case FieldKind::pointer:
            if (raw == 0) {
                meaning += "null";
            } else {
                meaning += "pointer to ";
                meaning += f.detail;
            }
            break;
        case FieldKind::textBuffer:
            if (raw == 0) {
                meaning += "null";
            } else {
                meaning += "pointer to a text buffer of ";
                appendDecimal(meaning, bitsOf(wParam_, 0, topBit(Parameter::wParam, wParam_, context_.win16)));
                meaning += " characters";
            }
            break;
        }
    }

    const DecodeContext& context_;
    const MeaningNames& names_;
    std::uint64_t wParam_;
    std::uint64_t lParam_;
    DecodeScratch* scratch_;
    DecodeScratch::Packing* entry_;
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

// A scratch with more packings than this starts again.
constexpr std::size_t nMaxCachedPackings = 4096;

// The packing the number decodes as: that of the first of its names (the
// class's first) that has one; null when none has.
const MessagePacking* packingOfNumber(WORD message, const DecodeContext& context)
{
    std::vector<NamedNumber> found = namesOf(context).messagesNumbered(message, context.win16);
    std::vector<std::string_view> names;
    for (const NamedNumber& n : found)
        names.push_back(n.name);
    for (const std::size_t i : rankByClass(names, context.windowClass))
        if (const MessagePacking* m = packingFor(names[i], context.win16))
            return m;
    return nullptr;
}

}  // namespace

bool hasPacking(std::string_view message, bool win16) { return packingFor(message, win16) != nullptr; }

DecodedParameters decodeParametersOf(std::string_view message, std::uint64_t wParam, std::uint64_t lParam,
                                     const DecodeContext& context)
{
    DecodedParameters result;
    const MessagePacking* m = packingFor(message, context.win16);
    if (m == nullptr)
        result.namesFrom = namesOf(context).fromHeaders() ? "headers" : "built-in";
    else
        Decoder(context, wParam, lParam, nullptr, nullptr).decode(*m, result);
    return result;
}

DecodedParameters decodeParameters(WORD message, std::uint64_t wParam, std::uint64_t lParam,
                                   const DecodeContext& context)
{
    DecodedParameters result;
    const MessagePacking* m = packingOfNumber(message, context);
    if (m == nullptr)
        result.namesFrom = namesOf(context).fromHeaders() ? "headers" : "built-in";
    else
        Decoder(context, wParam, lParam, nullptr, nullptr).decode(*m, result);
    return result;
}

void decodeParametersInto(WORD message, std::uint64_t wParam, std::uint64_t lParam, const DecodeContext& context,
                          DecodeScratch& scratch, DecodedParameters& out)
{
    // The packings found hold for one set of names; a window class is known
    // by its entry in the table of classes, which never moves.
    const MeaningNames& names = namesOf(context);
    if (scratch.names_ != &names) {
        scratch.packings_.clear();
        scratch.commandNames_.clear();
        scratch.names_ = &names;
    }
    // The last result's fields go back to the packing they were lent by.
    if (scratch.lent_ != nullptr) {
        std::swap(out.fields, *scratch.lent_);
        scratch.lent_ = nullptr;
    }
    const DecodeScratch::Key key{context.windowClass, message, context.win16};
    auto it = scratch.packings_.find(key);
    if (it == scratch.packings_.end()) {
        if (scratch.packings_.size() >= nMaxCachedPackings)
            scratch.packings_.clear();
        DecodeScratch::Packing entry;
        entry.message = packingOfNumber(message, context);
        if (entry.message != nullptr) {
            const MessagePacking& m = *entry.message;
            entry.fields = fieldsOf(context.win16 && !m.packing16.empty() ? m.packing16 : m.packing32);
            entry.lends = &scratch.fieldsOf_[entry.message];
            entry.sets.resize(entry.fields.size());
        }
        it = scratch.packings_.emplace(key, std::move(entry)).first;
    }
    DecodeScratch::Packing& entry = it->second;
    if (entry.message == nullptr) {
        scratch.recycle(out);
        out.namesFrom.assign(names.fromHeaders() ? "headers" : "built-in");
        return;
    }
    scratch.lent_ = entry.lends;
    std::swap(out.fields, *scratch.lent_);
    Decoder(context, wParam, lParam, &scratch, &entry).decode(*entry.message, out);
}

DecodeScratch::CommandNames* DecodeScratch::commandNames(std::uint32_t code, const WindowClass* windowClass)
{
    const auto found = commandNames_.find({windowClass, code});
    return found == commandNames_.end() ? nullptr : &found->second;
}

DecodeScratch::CommandNames& DecodeScratch::keepCommandNames(std::uint32_t code, const WindowClass* windowClass,
                                                             CommandNames names)
{
    if (commandNames_.size() >= nMaxCachedPackings)
        commandNames_.clear();
    return commandNames_.insert_or_assign({windowClass, code}, std::move(names)).first->second;
}

const WindowClass* DecodeScratch::windowClassNamed(std::string_view name)
{
    for (std::size_t i = 0; i < nClasses_; ++i)
        if (classes_[i].name == name)
            return classes_[i].windowClass;
    NamedClass& kept = nClasses_ < classes_.size() ? classes_[nClasses_++] : classes_[nextClass_++ % classes_.size()];
    kept.name.assign(name);
    kept.windowClass = findWindowClass(name);
    return kept.windowClass;
}

// A decoding has at most a few fields per parameter; more spare ones than
// this are not kept.
constexpr std::size_t nMaxSpareFields = 64;

void DecodeScratch::recycle(DecodedParameters& out)
{
    // Fields lent by a packing go back to it as they are, not through the spare ones.
    if (lent_ != nullptr) {
        std::swap(out.fields, *lent_);
        lent_ = nullptr;
    }
    keepFields(out, 0);
    out.decoded = false;
    out.message.clear();
    out.namesFrom.clear();
}

DecodedField& DecodeScratch::fieldAfter(DecodedParameters& out, std::size_t used)
{
    if (used < out.fields.size())
        return out.fields[used];
    if (spare_.empty())
        return out.fields.emplace_back();
    out.fields.push_back(std::move(spare_.back()));
    spare_.pop_back();
    return out.fields.back();
}

void DecodeScratch::keepFields(DecodedParameters& out, std::size_t used)
{
    while (out.fields.size() > used) {
        if (spare_.size() < nMaxSpareFields)
            spare_.push_back(std::move(out.fields.back()));
        out.fields.pop_back();
    }
}
