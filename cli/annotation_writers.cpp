/*
 * Turns one annotated line into output bytes, as text or as a JSON object, always by appending to
 * the caller's string. The text writer keeps the line's own bytes and puts the annotation between
 * them and the line end. The JSON writer builds an ordered object and dumps it on one line. For an
 * overlong line the text writer passes each piece on as it comes and adds only the annotation at
 * the end, while the JSON writer ignores the pieces and reports the head.
 */
#include "cli/annotation_writers.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli/escape.h"
#include "cli/json_answer.h"
#include "table/rows.h"

using Json = nlohmann::ordered_json;

namespace {


// Text that needs no escaping is appended directly, which spares a temporary string.
void appendEscaped(std::string_view text, std::string& out)
{
    if (printsAsItIs(text))
        out.append(text);
    else
        out.append(escapeText(text));
}

void appendAnnotation(const LineFinding& finding, std::string& out)
{
    // Written by hand rather than by hexNumber's formatting: this runs for every
    // message line of a trace.
    static const char digits[] = "0123456789abcdef";
    // Each shift picks one hex digit: 0x0111 gives 0, 1, 1, 1. The top digit is not masked, so the
    // number must fit in 16 bits or the lookup would run past the digits.
    const unsigned number = finding.message.number;
    const char annotationStart[] = {'\t', '#', ' ', '0', 'x', digits[number >> 12], digits[(number >> 8) & 0xF],
                                    digits[(number >> 4) & 0xF], digits[number & 0xF]};
    out.append(annotationStart, sizeof annotationStart);
    if (finding.names.empty())
        out.append(" (no name)");
    for (const AnnotatedName& name : finding.names) {
        out += ' ';
        appendEscaped(name.name, out);
    }
    if (!finding.decoded.decoded)
        return;
    // The first field follows " | " and the later ones ", ", so a decoded message without fields
    // gets no separator at all.
    const char* separator = " | ";
    for (const DecodedField& field : finding.decoded.fields) {
        out.append(separator);
        separator = ", ";
        appendEscaped(field.field, out);
        out += '=';
        appendEscaped(field.value, out);
        if (!field.meaning.empty()) {
            out += ' ';
            appendEscaped(field.meaning, out);
        }
    }
}

const char* sourceName(NameSource source)
{
    switch (source) {
    case NameSource::trace: return "trace";
    case NameSource::user: return "names";
    case NameSource::headers: return "headers";
    }
    // Reached only by a value outside the enumerators above.
    return "headers";
}

// Keys come out in the order they are set here, because the object type keeps insertion order. A
// null finding ends the object after "message": false.
void appendObject(std::string_view body, bool truncated, std::string_view end, const LineFinding* finding,
                  std::string& out)
{
    Json line = Json::object();
    putText(line, "line", body);
    if (truncated)
        line["truncated"] = true;
    line["end"] = std::string(end);
    line["message"] = finding != nullptr;
    if (finding != nullptr) {
        line["format"] = std::string(formatName(finding->message.format));
        line["number"] = finding->message.number;
        line["hex"] = hexNumber(finding->message.number);
        if (finding->windowClass.empty())
            line["class"] = nullptr;
        else
            putText(line, "class", finding->windowClass);
        line["names"] = Json::array();
        for (const AnnotatedName& name : finding->names) {
            Json n = Json::object();
            putText(n, "name", name.name);
            n["source"] = sourceName(name.source);
            n["class"] = name.ofClass;
            line["names"].push_back(std::move(n));
        }
        // An absent parameter becomes null, which keeps it distinct from one whose value is 0.
        line["wParam"] = finding->message.wParam ? Json(*finding->message.wParam) : Json(nullptr);
        line["lParam"] = finding->message.lParam ? Json(*finding->message.lParam) : Json(nullptr);
        line["decoded"] = finding->decoded.decoded;
        line["fields"] = Json::array();
        for (const DecodedField& field : finding->decoded.fields) {
            Json f = Json::object();
            putText(f, "parameter", field.parameter);
            putText(f, "bits", field.bits);
            putText(f, "field", field.field);
            putText(f, "value", field.value);
            putText(f, "meaning", field.meaning);
            line["fields"].push_back(std::move(f));
        }
    }
    // An indent of -1 keeps the object on one line. The replace handler substitutes U+FFFD for
    // invalid UTF-8, where the default handler would throw.
    out.append(withTerminalControlsEscaped(line.dump(-1, ' ', false, Json::error_handler_t::replace)));
    out += '\n';
}

}  // namespace

void TextLineWriter::writeLine(std::string_view body, std::string_view end, const LineFinding* finding,
                               std::string& out) const
{
    out.append(body);
    if (finding != nullptr)
        appendAnnotation(*finding, out);
    out.append(end);
}

void TextLineWriter::writeLongPiece(std::string_view piece, std::string& out) const { out.append(piece); }

// The head goes unused: its bytes belong to the line already written piece by piece, and appending
// it would repeat them.
void TextLineWriter::writeLongEnd(std::string_view, std::string_view end, const LineFinding* finding,
                                  std::string& out) const
{
    if (finding != nullptr)
        appendAnnotation(*finding, out);
    out.append(end);
}

void JsonLineWriter::writeLine(std::string_view body, std::string_view end, const LineFinding* finding,
                               std::string& out) const
{
    appendObject(body, false, end, finding, out);
}

// Nothing is written yet, since the object can be made only once the line's end and finding are
// known.
void JsonLineWriter::writeLongPiece(std::string_view, std::string&) const {}

// Passes true for truncated, so a reader can tell that "line" holds only the head.
void JsonLineWriter::writeLongEnd(std::string_view head, std::string_view end, const LineFinding* finding,
                                  std::string& out) const
{
    appendObject(head, true, end, finding, out);
}
