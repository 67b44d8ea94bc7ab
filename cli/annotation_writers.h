// How --annotate writes a line: as it came, with the annotation after it, or
// as one JSON object (JSON Lines, with --json).
#pragma once

#include "trace/annotator.h"

// The annotation follows the line's bytes, before its line end, after the
// separator TAB '#' SPACE:
//   LINE<TAB># 0xNNNN NAME NAME ... | FIELD=VALUE MEANING, FIELD=VALUE, ...
// The names are best first (a name the trace gave, the user's, then the
// headers', ranked by the class); "(no name)" when there is none. The fields
// follow " | " only when the parameters were decoded. Names and fields are
// escaped as rows are, so the annotation holds no tab and no control byte:
// awk -F'\t' '{print $NF}' always gives it, and cut -f1 the line when the line
// holds no tab. A line with no message is written unchanged.
class TextLineWriter : public LineWriter {
public:
    void writeLine(std::string_view body, std::string_view end, const LineFinding* finding,
                   std::string& out) const override;
    void writeLongPiece(std::string_view piece, std::string& out) const override;
    void writeLongEnd(std::string_view head, std::string_view end, const LineFinding* finding,
                      std::string& out) const override;
};

// One object per line, on one line each (keys in this order):
//   {"line": TEXT, "end": "\n" | "\r\n" | "", "message": false}
//   {"line": TEXT, "end": ..., "message": true, "format": "compatibility-spy" | "spy-log" | "program-log",
//    "number": N, "hex": "0xNNNN", "class": NAME | null,
//    "names": [{"name": NAME, "source": "trace" | "names" | "headers", "class": BOOL}, ...],
//    "wParam": N | null, "lParam": N | null, "decoded": BOOL,
//    "fields": [{"parameter", "bits", "field", "value", "meaning"}, ...]}
// TEXT as in the other documents (U+FFFD and TEXT_bytes for bytes that break
// UTF-8); a line longer than the head that is searched holds that head, and
// "truncated": true follows "line".
class JsonLineWriter : public LineWriter {
public:
    void writeLine(std::string_view body, std::string_view end, const LineFinding* finding,
                   std::string& out) const override;
    void writeLongPiece(std::string_view piece, std::string& out) const override;
    void writeLongEnd(std::string_view head, std::string_view end, const LineFinding* finding,
                      std::string& out) const override;
};
