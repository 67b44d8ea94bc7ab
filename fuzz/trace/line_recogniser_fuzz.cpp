// The line recogniser and the annotator over arbitrary bytes. Every message
// found must stand inside its line with a well-formed name and class; the
// annotator must give the same output whatever pieces the input comes in,
// and with nothing to name, give the input back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trace/annotator.h"
#include "trace/line_recogniser.h"

namespace {

[[noreturn]] void finding(const char* what, std::string_view text)
{
    std::fprintf(stderr, "line recogniser: %s: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

bool inside(std::string_view part, std::string_view line)
{
    return part.empty() || (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

void checkLine(std::string_view line, bool decimal)
{
    const std::optional<RecognisedMessage> found = recogniseLine(line, decimal);
    if (!found)
        return;
    if (found->numberAt >= line.size())
        finding("a number outside its line", line);
    if (!inside(found->windowClass, line) || !inside(found->registeredName, line))
        finding("a class or name outside its line", line);
    if (!found->registeredName.empty() && found->number < 0xC000)
        finding("a registered name for a number below 0xC000", line);
    for (const std::string_view text : {found->windowClass, found->registeredName}) {
        if (text.size() > nMaxTraceName)
            finding("a name longer than kept", line);
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                finding("a control or non-ASCII byte in a name", line);
    }
    if (found->registeredName.find(' ') != std::string_view::npos)
        finding("a registered name with a space", line);
}

class Names : public MessageDescriber {
public:
    std::vector<RankedName> names(WORD number, std::string_view) const override
    {
        if (number % 3 == 0)
            return {};
        return {{"N" + std::to_string(number), number % 2 == 0}};
    }
    DecodedParameters decode(WORD, std::uint64_t wParam, std::uint64_t, std::string_view, bool) const override
    {
        DecodedParameters d;
        d.decoded = wParam % 2 == 1;
        return d;
    }
};

// The line, then '#', the number and the names, then the end.
class Writer : public LineWriter {
public:
    void writeLine(std::string_view body, std::string_view end, const LineFinding* f, std::string& out) const override
    {
        out.append(body);
        note(f, out);
        out.append(end);
    }
    void writeLongPiece(std::string_view piece, std::string& out) const override { out.append(piece); }
    void writeLongEnd(std::string_view, std::string_view end, const LineFinding* f, std::string& out) const override
    {
        note(f, out);
        out.append(end);
    }

private:
    static void note(const LineFinding* f, std::string& out)
    {
        if (f == nullptr)
            return;
        out += "#" + std::to_string(f->message.number);
        for (const AnnotatedName& n : f->names)
            out += " " + n.name;
    }
};

std::string annotate(std::string_view input, const MessageDescriber* describer, std::size_t piece)
{
    static const Writer writer;
    Annotator annotator(describer, writer, {{"U", 0x0401}}, {"", false, false});
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += piece)
        annotator.feed(input.substr(at, piece), out);
    annotator.finish(out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks the reading of bare numbers and the size of the
    // pieces, so each input is read one way per run.
    const unsigned pick = size == 0 ? 0 : data[0];
    std::size_t at = 0;
    while (at <= input.size()) {
        const std::size_t newline = input.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? input.size() : newline;
        checkLine(input.substr(at, end - at), (pick & 1) != 0);
        at = end + 1;
    }
    static const Names names;
    const std::size_t piece = 1 + (pick >> 1) % 13;
    if (annotate(input, &names, piece) != annotate(input, &names, input.size() + 1))
        finding("pieces change the output", input);
    if ((pick & 0x60) == 0 && annotate(input, nullptr, piece) != input)
        finding("with no names, a byte changed", input);
    return 0;
}
