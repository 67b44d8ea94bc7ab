/*
 * Turns questions about notification codes and message parameters into answer structs, then writes
 * those as tab-separated rows or as JSON. The answer functions read the operands and do the
 * lookups but print nothing; the print and query functions format what the struct holds, so rows
 * and JSON come from the same lookup. The outcome decides which fields of an answer carry meaning,
 * and callers must look at it first. Message names come from the question's sources, with the
 * built-in facts used when those have none. Each message number is decoded under at most one name.
 */
#include "cli/meaning_answers.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "cli/escape.h"
#include "cli/json_answer.h"
#include "cli/lookups.h"
#include "cli/message_range.h"
#include "cli/name_operands.h"
#include "cli/number_notes.h"
#include "meaning/decoder.h"
#include "meaning/meaning_names.h"
#include "meaning/notification_families.h"
#include "meaning/parameter_numbers.h"
#include "meaning/window_classes.h"
#include "table/message_id.h"
#include "table/rows.h"

using Json = nlohmann::ordered_json;

namespace {

// A WM_COMMAND code is 16 bits, a WM_NOTIFY code 32.
std::string codeHex(std::int64_t value, std::string_view carrier)
{
    char text[24];
    // The casts cut the value to the carrier's width, so a negative code shows as its two's
    // complement: -12 becomes 0xfffffff4 in the 32-bit form. Any carrier other than WM_COMMAND,
    // the empty one included, takes that form.
    if (carrier == "WM_COMMAND")
        std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
    else
        std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return text;
}

std::string hex32(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

std::string hex16(WORD id)
{
    // "0x", four digits and the terminator take 7 of the 8 bytes, and a WORD never needs a fifth
    // digit.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id));
    return text;
}

std::string placeOf(const std::string& file, unsigned line)
{
    return file.empty() ? std::string("built-in") : escapeText(file) + ':' + std::to_string(line);
}

// The message's names and numbers: a name's numbers (the A and W forms each),
// or a number with its names; the headers' first, the built-in facts when
// the headers know none.
struct MessageOperand {
    std::vector<FoundMessage> asked;  // one per number
    Outcome outcome = Outcome::found;
    // Filled for an invalid operand, while note is filled for an unknown name; a found operand
    // leaves both empty.
    std::string reason;
    std::string note;
};

// The shape of the text picks the reading: a name is looked up, anything else is parsed as a
// number. A number is accepted here even if no message has it; answerDecode finds that out when it
// asks namesAt.
MessageOperand readMessageOperand(const MeaningQuestion& question, std::string_view text)
{
    MessageOperand operand;
    if (isNameOperand(text)) {
        std::set<WORD> numbers;
        // insert gives true in second for a number not met before, so the first match of each
        // number is kept and later ones with the same number are dropped.
        for (FoundMessage& m : messagesNamed(question.sources, text))
            if (numbers.insert(m.number).second)
                operand.asked.push_back(std::move(m));
        if (operand.asked.empty())
            for (const NamedNumber& n : MeaningNames::builtIn().messagesNamed(text, question.win16))
                operand.asked.push_back({n.name, static_cast<WORD>(n.value), "built-in", std::nullopt, {}});
        if (operand.asked.empty()) {
            operand.outcome = Outcome::unknown;
            operand.note = "no message has that name";
        }
        return operand;
    }
    const std::optional<WORD> id = parseMessageId(text, question.decimal);
    if (!id) {
        operand.outcome = Outcome::invalid;
        operand.reason = invalidEntryReason(text, question.decimal);
        return operand;
    }
    // The empty name marks an operand typed as a number. answerDecode tests it to choose between
    // trying every name of the number and keeping to the name asked for.
    operand.asked.push_back({{}, *id, {}, std::nullopt, {}});
    return operand;
}

// The names of a number, the class's first: the headers' and the table's, or
// the built-in facts' when they have none.
std::vector<FoundMessage> namesAt(const MeaningQuestion& question, WORD number)
{
    std::vector<FoundMessage> names = namesOfNumber(question.sources, number);
    if (names.empty()) {
        for (const NamedNumber& n : MeaningNames::builtIn().messagesNumbered(number, question.win16))
            names.push_back({n.name, number, "built-in", std::nullopt, {}});
        // The built-in names are ranked here because answerDecode takes the front of the list as
        // the preferred name.
        names = rankedByClass(std::move(names), question.sources.windowClass);
    }
    return names;
}

}  // namespace

NotificationAnswer answerNotification(const MeaningQuestion& question, std::string_view text)
{
    NotificationAnswer answer;
    // The code is read as 32 bits wide, which is what lets the cast to uint32_t below keep the
    // whole value.
    const ParameterNumber code = readParameterNumber(text, question.decimal, 32);
    if (!code.value) {
        answer.outcome = Outcome::invalid;
        answer.reason = code.reason;
        return answer;
    }
    answer.code = static_cast<std::uint32_t>(*code.value);
    std::vector<FoundNotification> found;
    std::vector<std::string_view> names;
    for (const NamedNumber& n : question.names.notificationsOf(answer.code)) {
        // A name that belongs to no family is kept with an empty carrier, so it still gets a row,
        // with that column blank and the code in 32-bit form.
        const NotificationFamily* family = notificationFamilyOf(n.name);
        found.push_back({n.name, n.value, family ? std::string(family->carrier) : std::string(), n.file, n.line,
                         std::nullopt});
    }
    // The views are taken in a second loop, once found has stopped growing. A push_back may move
    // the strings to new storage, and a view of a short string kept inside its object would then
    // dangle.
    for (const FoundNotification& f : found)
        names.push_back(f.name);
    const WindowClass* windowClass = question.sources.windowClass;
    // The ranking gives indexes into names, which has the same order as found, so one index serves
    // both. The entry is copied, not moved, because found[i].name is read again just below and
    // names still points into it.
    for (const std::size_t i : rankByClass(names, windowClass)) {
        answer.found.push_back(found[i]);
        // Without a class ofClass stays empty, which is not the same as false: notificationQuery
        // then leaves the "class" key out.
        if (windowClass != nullptr)
            answer.found.back().ofClass = classUsesName(*windowClass, found[i].name);
    }
    answer.outcome = answer.found.empty() ? Outcome::unknown : Outcome::found;
    return answer;
}

// Problems are reported in a fixed order: a malformed message, then a malformed wParam, then a
// malformed lParam, and last a name that no message has. The first one found ends the work, so an
// answer names one bad operand at most.
DecodeAnswer answerDecode(const MeaningQuestion& question, std::string_view message, std::string_view wParam,
                          std::string_view lParam)
{
    DecodeAnswer answer;
    const MessageOperand operand = readMessageOperand(question, message);
    if (operand.outcome == Outcome::invalid) {
        answer.outcome = Outcome::invalid;
        answer.invalidOperand = std::string(message);
        answer.reason = "Invalid Message Id. " + operand.reason;
        return answer;
    }
    // A 16-bit wParam is a WORD, an lParam a DWORD; elsewhere both may be 64 bits.
    const ParameterNumber w = readParameterNumber(wParam, question.decimal, question.win16 ? 16 : 64);
    const ParameterNumber l = readParameterNumber(lParam, question.decimal, question.win16 ? 32 : 64);
    // The tuples carry the operand's text, its reading and its label together, so the error quotes
    // what was typed. With both parameters malformed, just WPARAM is reported.
    for (const auto& [text, number, which] : {std::tuple{wParam, &w, "WPARAM"}, std::tuple{lParam, &l, "LPARAM"}}) {
        if (!number->value) {
            answer.outcome = Outcome::invalid;
            answer.invalidOperand = std::string(text);
            answer.reason = std::string("Invalid ") + which + ". " + number->reason;
            return answer;
        }
    }
    // An unknown name was already noticed by readMessageOperand but waits until here, so that a
    // malformed parameter outranks it.
    if (operand.outcome == Outcome::unknown) {
        answer.outcome = Outcome::unknown;
        answer.note = operand.note;
        answer.invalidOperand = std::string(message);
        return answer;
    }
    DecodeContext context;
    context.windowClass = question.sources.windowClass;
    context.win16 = question.win16;
    context.names = &question.names;
    // A name can stand for several numbers, and each one is decoded on its own with the same two
    // parameter values.
    for (const FoundMessage& asked : operand.asked) {
        std::vector<FoundMessage> names = namesAt(question, asked.number);
        if (names.empty()) {
            // The loop goes on after a number without names, so an answer can be unknown and still
            // hold blocks from other numbers. printDecode therefore tests for empty blocks as well
            // as the outcome.
            answer.outcome = Outcome::unknown;
            answer.note = describeRange(asked.number);
            // The hexadecimal text starts with a digit, so isNameOperand turns it down and
            // printDecode words the error for a number, with the range from note.
            answer.invalidOperand = hex16(asked.number);
            continue;
        }
        DecodeAnswer::Block block;
        // For a number this is provisional: the front name stands unless a name with a packing
        // replaces it below.
        block.message = asked.name.empty() ? names.front() : asked;
        // A name is decoded as itself, or, for a generic name such as
        // LVM_GETITEM, as its A or W form at that number; a number as the
        // first of its names with a packing, the class's first.
        std::vector<std::string> candidates;
        if (asked.name.empty()) {
            for (const FoundMessage& m : names)
                candidates.push_back(m.name);
        } else {
            // The plain name comes first and is always kept; the A and W forms stay only if this
            // number has them. For LVM_GETITEM at a number named LVM_GETITEMW, the A form is
            // erased and the W form is tried second.
            candidates = {asked.name, asked.name + 'A', asked.name + 'W'};
            std::erase_if(candidates, [&](const std::string& name) {
                return name != asked.name && std::none_of(names.begin(), names.end(),
                                                          [&](const FoundMessage& m) { return m.name == name; });
            });
        }
        // The first candidate with a packing wins and the rest are not tried, so the order of
        // candidates decides under which name the values are read.
        for (const std::string& name : candidates)
            if (hasPacking(name, question.win16)) {
                // The search cannot miss, since for a number the candidates were copied from
                // names. Taking the whole entry keeps the row's name in step with the name
                // decoded.
                if (asked.name.empty())
                    block.message = *std::find_if(names.begin(), names.end(),
                                                  [&](const FoundMessage& m) { return m.name == name; });
                block.decoded = decodeParametersOf(name, *w.value, *l.value, context);
                break;
            }
        // Not decoded: a number's names, or the name asked for.
        if (!block.decoded.decoded)
            block.names = asked.name.empty() ? std::move(names) : std::vector<FoundMessage>{block.message};
        answer.blocks.push_back(std::move(block));
    }
    return answer;
}

Outcome printNotification(const NotificationAnswer& answer, std::string_view text, std::ostream& out,
                          std::ostream& err)
{
    // An invalid answer has no code to show, so the typed text is quoted; the next case has a code
    // and prints that instead.
    if (answer.outcome == Outcome::invalid) {
        err << "msgscout: " << quoted(text) << ": Invalid notification code. " << answer.reason << '\n';
        return answer.outcome;
    }
    if (answer.found.empty()) {
        err << "msgscout: " << hex32(answer.code) << ": no notification code has that number\n";
        return Outcome::unknown;
    }
    // The value appears twice, as hexadecimal cut to the carrier's width and as a signed decimal,
    // so a code of -2 shows as 0xfffffffe and -2.
    for (const FoundNotification& f : answer.found)
        out << escapeText(f.name) << '\t' << codeHex(f.value, f.carrier) << '\t' << f.value << '\t' << f.carrier
            << '\t' << placeOf(f.file, f.line) << '\n';
    return Outcome::found;
}

Outcome printDecode(const DecodeAnswer& answer, std::ostream& out, std::ostream& err)
{
    if (answer.outcome == Outcome::invalid) {
        err << "msgscout: " << quoted(std::string_view(answer.invalidOperand)) << ": " << answer.reason << '\n';
        return answer.outcome;
    }
    if (answer.outcome == Outcome::unknown && answer.blocks.empty()) {
        // For an unknown answer invalidOperand holds either the name as typed or the number hex16
        // wrote, and its shape tells which message fits.
        if (isNameOperand(answer.invalidOperand))
            reportNameNotFound(answer.invalidOperand, err);
        else
            err << "msgscout: " << answer.invalidOperand << ": Message Not Found! (" << answer.note << ")\n";
        return answer.outcome;
    }
    for (const DecodeAnswer::Block& block : answer.blocks) {
        // A block that was not decoded still gives its names as rows on out, with the complaint on
        // err, and the blocks after it are printed as usual. It does not change the outcome, which
        // stays found if all its numbers have names.
        if (!block.decoded.decoded) {
            for (const FoundMessage& m : block.names)
                out << escapeRow(formatRow(m.name, m.number)) << '\n';
            err << "msgscout: " << escapeText(block.message.name) << " (" << hex16(block.message.number)
                << "): its parameters are not decoded\n";
            continue;
        }
        out << escapeRow(formatRow(block.message.name, block.message.number)) << '\t';
        // The two differ when a generic name was decoded as its A or W form, so the reader learns
        // which layout was used.
        if (block.decoded.message != block.message.name)
            out << "decoded as " << block.decoded.message << "; ";
        out << "names: " << block.decoded.namesFrom << '\n';
        for (const DecodedField& f : block.decoded.fields)
            out << f.parameter << '\t' << f.bits << '\t' << f.field << '\t' << f.value << '\t' << escapeText(f.meaning)
                << '\n';
    }
    return answer.outcome;
}

void printClasses(std::ostream& out)
{
    for (const WindowClass& c : windowClasses())
        out << c.name << '\t' << c.aliases << '\t' << c.families << '\n';
}

Json notificationQuery(const NotificationAnswer& answer, std::string_view text)
{
    Json q = Json::object();
    putText(q, "query", text);
    q["kind"] = "notification";
    q["status"] = jsonStatus(answer.outcome);
    q["messages"] = Json::array();  // codes are never messages
    // An invalid answer ends here, without the "code", "hex" and "notifications" keys; an unknown
    // one has all three, the last as an empty array.
    if (answer.outcome == Outcome::invalid) {
        q["error"] = "Invalid notification code.";
        putText(q, "reason", answer.reason);
        return q;
    }
    q["code"] = answer.code;
    q["hex"] = hex32(answer.code);
    q["notifications"] = Json::array();
    for (const FoundNotification& f : answer.found) {
        Json n = Json::object();
        putText(n, "name", f.name);
        n["value"] = f.value;
        n["hex"] = codeHex(f.value, f.carrier);
        n["carrier"] = f.carrier;
        // Built-in facts keep both keys with null values, so each entry has a "file" and a "line"
        // whatever its origin.
        if (f.file.empty()) {
            n["file"] = nullptr;
            n["line"] = nullptr;
        } else {
            putText(n, "file", f.file);
            n["line"] = f.line;
        }
        if (f.ofClass)
            n["class"] = *f.ofClass;
        q["notifications"].push_back(std::move(n));
    }
    if (answer.found.empty())
        q["note"] = "no notification code has that number";
    return q;
}

Json decodeQuery(const DecodeAnswer& answer, std::string_view message, std::string_view wParam,
                 std::string_view lParam, const WindowClass* windowClass)
{
    Json q = Json::object();
    q["query"] = Json::array();
    for (const std::string_view operand : {message, wParam, lParam}) {
        // putText writes a member of an object, not an array element, so each operand goes through
        // a throwaway object and its "text" value is then appended.
        Json text = Json::object();
        putText(text, "text", operand);
        q["query"].push_back(text["text"]);
    }
    q["kind"] = "decode";
    q["status"] = jsonStatus(answer.outcome);
    q["messages"] = Json::array();
    q["decoded"] = Json::array();
    if (answer.outcome == Outcome::invalid) {
        // answerDecode joins a headline and the details with ". ", and the first such pair splits
        // them again. For "Invalid WPARAM. ..." cut is 14, so the error is the first 15
        // characters, full stop included, and the reason starts at 16.
        size_t cut = answer.reason.find(". ");
        q["error"] = answer.reason.substr(0, cut + 1);
        putText(q, "reason", cut == std::string::npos ? std::string() : answer.reason.substr(cut + 2));
        return q;
    }
    for (const DecodeAnswer::Block& block : answer.blocks)
        q["messages"].push_back(jsonMessage(block.message));
    // The class marks are set on the finished array, so this must follow the loop that fills it.
    markClassNames(q["messages"], windowClass);
    for (const DecodeAnswer::Block& block : answer.blocks) {
        Json d = Json::object();
        putText(d, "name", block.message.name);
        d["number"] = block.message.number;
        d["hex"] = hex16(block.message.number);
        d["decoded"] = block.decoded.decoded;
        if (block.decoded.decoded) {
            putText(d, "decoded_as", block.decoded.message);
            d["names_from"] = block.decoded.namesFrom;
        } else {
            d["names"] = Json::array();
            for (const FoundMessage& m : block.names)
                d["names"].push_back(jsonMessage(m));
            markClassNames(d["names"], windowClass);
        }
        // Written for undecoded blocks too, so "fields" is present in every entry of "decoded".
        d["fields"] = Json::array();
        for (const DecodedField& f : block.decoded.fields) {
            Json field = Json::object();
            field["parameter"] = f.parameter;
            field["bits"] = f.bits;
            field["field"] = f.field;
            field["value"] = f.value;
            putText(field, "meaning", f.meaning);
            field["flagged"] = f.flagged;
            d["fields"].push_back(std::move(field));
        }
        q["decoded"].push_back(std::move(d));
    }
    // The note is tested by itself, not by the outcome, so an answer with some blocks and one
    // nameless number carries both.
    if (!answer.note.empty())
        q["note"] = answer.note;
    return q;
}
