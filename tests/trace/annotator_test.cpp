// The annotator with a describer of our own: what it writes after a line,
// that every byte of every line is kept, and that pieces, threads and long
// lines never change the output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "cli/annotation_writers.h"
#include "trace/annotator.h"
#include "trace/parallel_annotation.h"

namespace {

// WM_SIZE decoded from lParam; 0x0401 with two names, the toolbar's first for
// its class; nothing else has a name.
class FakeDescriber : public MessageDescriber {
public:
    // The bool is true for the one name that belongs to the window class asked for. The order of
    // the list is the order in the annotation, so a swapped pair in the output shows which class
    // reached the describer.
    std::vector<RankedName> names(WORD number, std::string_view windowClass) const override
    {
        if (number == 0x0005)
            return {{"WM_SIZE", false}};
        if (number == 0x0401) {
            if (windowClass == "ToolbarWindow32")
                return {{"TB_ENABLEBUTTON", true}, {"EM_SETSEL", false}};
            return {{"EM_SETSEL", false}, {"TB_ENABLEBUTTON", false}};
        }
        // The literal is split because the C after \x01 is a hex digit and would be taken into the
        // escape.
        if (number == 0x0402)
            return {{"NAME\tWITH\x01" "CONTROLS", false}};
        return {};
    }

    // Fills in fields for WM_SIZE alone and leaves decoded false for the rest, whose annotation
    // then holds names only. The window class is ignored; the win16 flag appears as a note on the
    // height, so the output shows that the setting got this far.
    DecodedParameters decode(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view,
                             bool win16) const override
    {
        DecodedParameters decoded;
        if (number != 0x0005)
            return decoded;
        decoded.decoded = true;
        decoded.fields.push_back({"wParam", "0-31", "type", std::to_string(wParam), wParam == 0 ? "SIZE_RESTORED" : ""});
        decoded.fields.push_back({"lParam", "0-15", "width", std::to_string(lParam & 0xFFFF), ""});
        decoded.fields.push_back({"lParam", "16-31", "height", std::to_string((lParam >> 16) & 0xFFFF),
                                  win16 ? "16-bit" : ""});
        return decoded;
    }
};

const FakeDescriber describer;
const TextLineWriter textWriter;
const JsonLineWriter jsonWriter;

// Runs the whole input through a fresh annotator in one feed. finish comes last because a final
// line without a line end is known to be complete only then; a null source stands for having no
// names from the headers.
std::string annotate(std::string_view input, AnnotateSettings settings = {}, std::vector<UserName> users = {},
                     const LineWriter& writer = textWriter, const MessageDescriber* source = &describer)
{
    Annotator annotator(source, writer, std::move(users), std::move(settings));
    std::string out;
    annotator.feed(input, out);
    annotator.finish(out);
    return out;
}

// piece must not be 0, or at would never move on. substr cuts the last piece to what is left.
std::string annotateInPieces(std::string_view input, std::size_t piece)
{
    Annotator annotator(&describer, textWriter, {}, {});
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += piece)
        annotator.feed(input.substr(at, piece), out);
    annotator.finish(out);
    return out;
}

std::string annotateOnThreads(const std::string& input, unsigned threads, std::size_t readSize)
{
    Annotator annotator(&describer, textWriter, {}, {});
    std::size_t at = 0;
    std::string out;
    const RunEnd end = annotateInParallel(
        annotator,
        [&](char* buffer, std::size_t size) -> long {
            // Each read gives at most readSize bytes, even when the buffer has room for more, and
            // a return of 0 tells the run that the input has ended.
            const std::size_t n = std::min({size, readSize, input.size() - at});
            input.copy(buffer, n, at);
            at += n;
            return static_cast<long>(n);
        },
        [&](std::string_view bytes) {
            out.append(bytes);
            return true;
        },
        threads);
    EXPECT_EQ(end, RunEnd::inputEnded);
    return out;
}

TEST(Annotator, WritesTheNumberItsNamesAndItsFieldsAfterTheLine)
{
    // Each annotation is a tab, # and the number in four hex digits, then the names, then the
    // fields behind a bar. In the first case wParam 0 gives type=0 with its meaning, and lParam
    // 01E00280 splits into 0x0280, which is 640, and 0x01E0, which is 480. The settings hold the
    // class to assume and the win16 switch, which adds 16-bit to the height 1 of lParam 00010002.
    const struct {
        const char* line;
        const char* annotated;
        AnnotateSettings settings;
    } cases[] = {
        {"uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)\n",
         "uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)"
         "\t# 0x0005 WM_SIZE | type=0 SIZE_RESTORED, width=640, height=480\n",
         {}},
        // No parameters in the line: names alone.
        {"message 0x401\n", "message 0x401\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON\n", {}},
        // The line's class ranks the names; --class only where the line names none.
        {"[0401] WM_USER+0001 sent from self {Edit}\n",
         "[0401] WM_USER+0001 sent from self {Edit}\t# 0x0401 TB_ENABLEBUTTON EM_SETSEL\n",
         {"ToolbarWindow32", false, false}},  // a class after the number is not the window's
        {"msg=0x401\n", "msg=0x401\t# 0x0401 TB_ENABLEBUTTON EM_SETSEL\n", {"ToolbarWindow32", false, false}},
        {"x {Edit} [0401] EM_SETSEL sent from self wp=00000000 lp=00000000\n",
         "x {Edit} [0401] EM_SETSEL sent from self wp=00000000 lp=00000000\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON\n",
         {"ToolbarWindow32", false, false}},
        {"msg=5 wp=0 lp=00010002\n", "msg=5 wp=0 lp=00010002\t# 0x0005 WM_SIZE | type=0 SIZE_RESTORED, width=2, height=1 16-bit\n",
         {"", true, false}},
        // A number with no name, and a name with controls, escaped as rows are.
        {"msg=0x7777\n", "msg=0x7777\t# 0x7777 (no name)\n", {}},
        {"msg=0x402\n", "msg=0x402\t# 0x0402 NAME\\tWITH\\x01CONTROLS\n", {}},
        // CR LF stays CR LF, the annotation before it.
        {"msg=0x401\r\n", "msg=0x401\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON\r\n", {}},
        // A last line without an end gets its annotation and no end.
        {"msg=0x401", "msg=0x401\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(annotate(c.line, c.settings), c.annotated);
    }
}

TEST(Annotator, KeepsEveryByteOfLinesThatHoldNoMessage)
{
    const std::string input = std::string("plain\n\xff\xfe invalid UTF-8\n") + std::string("nul\0byte\n", 9) +
                              "crlf line\r\nlone \r carriage return\n\n\r\nlast line without end";
    EXPECT_EQ(annotate(input), input);
    // With no names at all, message lines pass unchanged too.
    const std::string messages = "msg=0x401\r\n[0005] WM_SIZE sent from self wp=0 lp=0\n";
    // The second line even has parameters, but with neither a describer nor user names there is
    // nothing to add, not even (no name).
    EXPECT_EQ(annotate(messages, {}, {}, textWriter, nullptr), messages);
}

TEST(Annotator, NamesTheTraceGivesHoldForTheRestOfTheRun)
{
    // The annotator carries registered names from line to line. The first 0xc0f1 comes before any
    // name; the second line names it and already uses the name itself; the fourth replaces
    // MyAppRefresh with Other, which then holds. Lines already written are not changed.
    const std::string input =
        "msg=0xc0f1\n"
        "<1> 1 S message:0xC0F1 [Registered:\"MyAppRefresh\"] wParam:0 lParam:0\n"
        "msg=0xc0f1\n"
        "[c0f1] \"Other\" sent from self wp=00000000 lp=00000000\n"
        "msg=0xc0f1\n";
    EXPECT_EQ(annotate(input),
              "msg=0xc0f1\t# 0xc0f1 (no name)\n"
              "<1> 1 S message:0xC0F1 [Registered:\"MyAppRefresh\"] wParam:0 lParam:0\t# 0xc0f1 MyAppRefresh\n"
              "msg=0xc0f1\t# 0xc0f1 MyAppRefresh\n"
              "[c0f1] \"Other\" sent from self wp=00000000 lp=00000000\t# 0xc0f1 Other\n"
              "msg=0xc0f1\t# 0xc0f1 Other\n");
}

TEST(Annotator, TheUsersNamesComeBeforeTheHeaders)
{
    // EM_SETSEL is both a user name and a header name for 0x0401 and is written once, at its place
    // among the user's. 0x7777 is known to the user alone.
    EXPECT_EQ(annotate("msg=0x401\nmsg=0x7777\n", {}, {{"MYAPP_FIRST", 0x0401}, {"EM_SETSEL", 0x0401}, {"MYAPP_X", 0x7777}}),
              "msg=0x401\t# 0x0401 MYAPP_FIRST EM_SETSEL TB_ENABLEBUTTON\nmsg=0x7777\t# 0x7777 MYAPP_X\n");
}

TEST(Annotator, WritesOneJsonObjectPerLine)
{
    const std::string out = annotate("msg=5 wParam=0 lParam=00010002\r\n\xff plain", {}, {}, jsonWriter);
    const std::size_t newline = out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const auto first = nlohmann::ordered_json::parse(out.substr(0, newline));
    EXPECT_EQ(first["line"], "msg=5 wParam=0 lParam=00010002");
    EXPECT_EQ(first["end"], "\r\n");
    EXPECT_EQ(first["message"], true);
    EXPECT_EQ(first["format"], "program-log");
    EXPECT_EQ(first["number"], 5);
    EXPECT_EQ(first["hex"], "0x0005");
    EXPECT_TRUE(first["class"].is_null());
    EXPECT_EQ(first["names"][0]["name"], "WM_SIZE");
    EXPECT_EQ(first["names"][0]["source"], "headers");
    EXPECT_EQ(first["lParam"], 0x10002);
    EXPECT_EQ(first["decoded"], true);
    EXPECT_EQ(first["fields"][2]["field"], "height");
    EXPECT_EQ(first["fields"][2]["bits"], "16-31");
    const auto second = nlohmann::ordered_json::parse(out.substr(newline + 1));
    // A JSON string cannot hold the byte FF, so the line comes as hex: ff, 20 for the space, then
    // 70 6c 61 69 6e for plain.
    EXPECT_EQ(second["line_bytes"], "ff20706c61696e");
    EXPECT_EQ(second["end"], "");
    EXPECT_EQ(second["message"], false);
}

// A mixed trace of every format, with registered names, CR LF lines, bytes
// that are not UTF-8 and a few lines longer than the head that is searched.
std::string mixedTrace(std::size_t lines)
{
    std::mt19937 random(7);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        unsigned kind = random() % 12;
        // Kinds 8 and 9 survive one time in eight, so about one line in 48 is long.
        if ((kind == 8 || kind == 9) && random() % 8 != 0)
            kind = 10;  // long lines: a few
        const std::string n = std::to_string(random() % 1000);
        switch (kind) {
        case 0: text += "0009:trace:message:SPY_EnterMessage (0x1) {Edit} [0401] WM_USER+0001 sent from self wp=0000000" + n.substr(0, 1) + " lp=00000000\n"; break;
        case 1: text += "0009:trace:message:SPY_ExitMessage (0x1) {ToolbarWindow32} [0401] TB_ENABLEBUTTON returned 00000000\r\n"; break;
        // Only the first digit of n goes into the number, so 0xC0F0 to 0xC0F9 come up again and
        // again: names are given, used by kind 3 and replaced, which makes the output depend on
        // line order.
        case 2: text += "<" + n + "> 0002029A S message:0xC0F" + n.substr(0, 1) + " [Registered:\"Name" + n + "\"] wParam:00000000 lParam:00000000\n"; break;
        case 3: text += "msg=0xc0f" + n.substr(0, 1) + " wParam=0x1 lParam=0x0\n"; break;
        case 4: text += "uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)\n"; break;
        case 5: text += "message " + n + " of the day\n"; break;
        case 6: text += "\xc3\x28 not UTF-8 \x80 msg=0x5\n"; break;
        case 7: text += std::string("nul\0in a line msg=5", 19) + "\n"; break;
        case 8: text += "msg=0x401" + std::string(nMaxLineHead + random() % 3000, 'x') + (random() % 2 ? "\r\n" : "\n"); break;
        // One character short of the head, exactly the head, or one over, so the CR LF falls on
        // each side of the limit.
        case 9: text += std::string(nMaxLineHead - 1 + random() % 3, 'y') + "\r\n"; break;
        default: text += "a line of prose, 0x0401 in it\n"; break;
        }
    }
    return text + "msg=0x401 at the end with no line end";
}

// The reference: the trace fed one line at a time.
std::string lineByLine(const std::string& input)
{
    Annotator annotator(&describer, textWriter, {}, {});
    std::string out;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t newline = input.find('\n', at);
        const std::size_t end = newline == std::string::npos ? input.size() : newline + 1;
        annotator.feed(std::string_view(input).substr(at, end - at), out);
        at = end;
    }
    annotator.finish(out);
    return out;
}

TEST(Annotator, PiecesAndThreadsGiveTheSameOutputAsLineByLine)
{
    const std::string input = mixedTrace(6000);
    const std::string reference = lineByLine(input);
    // Without this, an annotator that added nothing would pass all the comparisons below.
    ASSERT_NE(reference, input);
    EXPECT_EQ(annotate(input), reference);
    for (const std::size_t piece : {7u, 4096u, 65537u})
        EXPECT_EQ(annotateInPieces(input, piece), reference) << "pieces of " << piece;
    const std::string small = mixedTrace(300);
    for (const std::size_t piece : {1u, 2u})
        EXPECT_EQ(annotateInPieces(small, piece), lineByLine(small)) << "pieces of " << piece;
    // A registered name found in one part of the input must hold in the parts after it, so threads
    // may share the work but the names have to follow the order of the lines.
    for (const unsigned threads : {1u, 2u, 5u})
        for (const std::size_t readSize : {std::size_t{100}, std::size_t{1} << 20})
            EXPECT_EQ(annotateOnThreads(input, threads, readSize), reference)
                << threads << " threads, reads of " << readSize;
}

TEST(Annotator, ALongLineIsStreamedAndAnnotatedAtItsEnd)
{
    const std::string body = "msg=0x401 " + std::string(3 * nMaxLineHead, 'z');
    const std::string annotated = body + "\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON\r\n";
    // The CR of the line end arrives alone at the end of a piece.
    Annotator annotator(&describer, textWriter, {}, {});
    std::string out;
    // The line is already longer than the head, so the annotator cannot wait for its end: it has
    // to pass the bytes on and remember the message it found.
    annotator.feed(std::string_view(body).substr(0, nMaxLineHead + 10), out);
    EXPECT_EQ(out, body.substr(0, nMaxLineHead + 10)) << "the line's bytes go out before its end";
    annotator.feed(std::string_view(body).substr(nMaxLineHead + 10), out);
    // The CR may be part of a CR LF, and the annotation has to go in front of it, so it must be
    // held back until the next byte is seen.
    annotator.feed("\r", out);
    annotator.feed("\n", out);
    annotator.finish(out);
    EXPECT_EQ(out, annotated);
    // A CR inside the line stays in it.
    const std::string inner = "msg=5 " + std::string(nMaxLineHead, 'a') + "\r" + "b\n";
    // The 6 bytes of "msg=5 ", nMaxLineHead of a and the CR make nMaxLineHead + 7, so the first
    // piece ends right at the CR; the b that follows shows it was no line end.
    EXPECT_EQ(annotateInPieces(inner, nMaxLineHead + 7), annotate(inner));
    EXPECT_EQ(annotate(inner), inner.substr(0, inner.size() - 1) + "\t# 0x0005 WM_SIZE\n");
    // A message beyond the head is not looked for.
    const std::string late = std::string(nMaxLineHead, 'a') + " msg=5\n";
    EXPECT_EQ(annotate(late), late);
}

TEST(Annotator, AWriterThatStopsEndsTheRun)
{
    Annotator annotator(&describer, textWriter, {}, {});
    const std::string input = mixedTrace(3000);
    std::size_t at = 0;
    int writes = 0;
    const RunEnd end = annotateInParallel(
        annotator,
        [&](char* buffer, std::size_t size) -> long {
            const std::size_t n = std::min(size, input.size() - at);
            input.copy(buffer, n, at);
            at += n;
            return static_cast<long>(n);
        },
        [&](std::string_view) { return ++writes < 2; }, 4);
    EXPECT_EQ(end, RunEnd::writeStopped);
    EXPECT_EQ(writes, 2);
}

}  // namespace
