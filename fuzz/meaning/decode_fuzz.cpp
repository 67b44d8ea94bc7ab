// -x's number reading and field splitting over arbitrary operands. The input
// is a byte of settings (decimal, 16-bit, which packing and class) and three
// operands separated by line feeds. Every number read must fit its width and
// read back the same from its hexadecimal and decimal forms; every decoding
// must split each parameter into fields in order, without overlap, whose bits
// put back together give the parameter (bits above the packing in a row of
// their own), with one line per field and no tab or line end inside one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "meaning/decoder.h"
#include "meaning/packings.h"
#include "meaning/parameter_numbers.h"
#include "meaning/window_classes.h"

namespace {

[[noreturn]] void finding(const char* what, std::string_view text = {})
{
    std::fprintf(stderr, "decode: %s: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

std::uint64_t bitsOf(std::uint64_t value, unsigned first, unsigned last)
{
    const unsigned width = last - first + 1;
    const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    return (value >> first) & mask;
}

std::uint64_t readChecked(std::string_view text, bool decimal, unsigned bits)
{
    const ParameterNumber n = readParameterNumber(text, decimal, bits);
    if (n.value.has_value() == !n.reason.empty())
        finding("a number that is both read and refused, or neither", text);
    if (!n.value)
        return 0;
    if (bits < 64 && *n.value >> bits != 0)
        finding("a number wider than its parameter", text);
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(*n.value));
    const ParameterNumber again = readParameterNumber(hex, false, bits);
    if (again.value != n.value)
        finding("a number that does not read back from its hexadecimal form", text);
    const ParameterNumber decimalAgain = readParameterNumber(std::to_string(*n.value), true, bits);
    if (decimalAgain.value != n.value)
        finding("a number that does not read back from its decimal form", text);
    return *n.value;
}

void checkSplit(const DecodedParameters& decoded, const char* parameter, std::uint64_t value, bool win16)
{
    std::uint64_t rebuilt = 0;
    int next = 0;
    for (const DecodedField& f : decoded.fields) {
        if (f.parameter != parameter)
            continue;
        if (static_cast<int>(f.firstBit) != next || f.lastBit < f.firstBit || f.lastBit > 63)
            finding("fields out of order, overlapping or with a gap", f.field);
        if (f.raw != bitsOf(value, f.firstBit, f.lastBit))
            finding("a field's bits that are not the parameter's", f.field);
        if (f.value.empty() || f.bits.empty() || f.field.empty())
            finding("a field with an empty column", f.field);
        for (const std::string* column : {&f.bits, &f.field, &f.value, &f.meaning})
            if (column->find_first_of("\t\n\r") != std::string::npos)
                finding("a tab or line end inside a column", *column);
        if (f.field == "high bits" && !f.flagged)
            finding("bits above the packing that are not flagged");
        rebuilt |= f.firstBit < 64 ? f.raw << f.firstBit : 0;
        next = static_cast<int>(f.lastBit) + 1;
    }
    // A 64-bit value that only extends the sign of its low half counts as 32 bits.
    const bool signExtended = !win16 && (value >> 32) == 0xFFFFFFFFu && (value & 0x80000000u) != 0;
    if (rebuilt != value && !(signExtended && rebuilt == (value & 0xFFFFFFFFu)))
        finding("fields that do not put the parameter back together", parameter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t settings = data[0];
    const std::uint8_t choice = data[1];
    const bool decimal = (settings & 1) != 0;
    const bool win16 = (settings & 2) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string_view> operands;
    std::size_t at = 0;
    while (operands.size() < 2) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;
        operands.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    operands.push_back(text.substr(at));
    while (operands.size() < 3)
        operands.insert(operands.begin(), std::string_view("0"));

    const std::uint64_t wParam = readChecked(operands[1], decimal, win16 ? 16 : 64);
    const std::uint64_t lParam = readChecked(operands[2], decimal, win16 ? 32 : 64);
    readChecked(operands[0], decimal, 32);

    DecodeContext context;
    context.win16 = win16;
    if ((settings & 4) != 0) {
        const auto classes = windowClasses();
        context.windowClass = &classes[choice % classes.size()];
    }
    const auto messages = messagePackings();
    const MessagePacking& m = messages[(choice + (settings >> 3) * 256u) % messages.size()];
    // The message by the operand's name when it is one with a packing, else the chosen one.
    const std::string_view name = hasPacking(operands[0], win16) ? operands[0] : m.name;
    const DecodedParameters decoded = decodeParametersOf(name, wParam, lParam, context);
    if (decoded.decoded != hasPacking(name, win16))
        finding("decoded without a packing, or not decoded with one", name);
    if (!decoded.decoded)
        return 0;
    if (decoded.message != name)
        finding("decoded as another message", name);
    checkSplit(decoded, "wParam", wParam, win16);
    checkSplit(decoded, "lParam", lParam, win16);
    if (decoded.namesFrom != "built-in")
        finding("names from the headers with no headers", decoded.namesFrom);
    // A number's decoding is its first name's.
    const int number = win16 ? m.number16 : m.number32;
    if (number >= 0) {
        // Decoded into a result and a scratch that every run reuses, as a
        // trace's lines are: the same as a fresh decoding.
        static DecodeScratch scratch;
        static DecodedParameters reused;
        const DecodedParameters fresh = decodeParameters(static_cast<WORD>(number), wParam, lParam, context);
        decodeParametersInto(static_cast<WORD>(number), wParam, lParam, context, scratch, reused);
        bool same = fresh.decoded == reused.decoded && fresh.message == reused.message &&
                    fresh.namesFrom == reused.namesFrom && fresh.fields.size() == reused.fields.size();
        for (std::size_t i = 0; same && i < fresh.fields.size(); ++i) {
            const DecodedField& f = fresh.fields[i];
            const DecodedField& r = reused.fields[i];
            same = f.parameter == r.parameter && f.bits == r.bits && f.field == r.field && f.value == r.value &&
                   f.meaning == r.meaning && f.firstBit == r.firstBit && f.lastBit == r.lastBit && f.raw == r.raw &&
                   f.flagged == r.flagged;
        }
        if (!same)
            finding("a reused decoding that differs from a fresh one", name);
    }
    return 0;
}
