// The annotator: every line of a trace written with its bytes unchanged, and
// after each line that holds a message, before its line end, what the message
// is. It works on pieces of input of any size and keeps no more than a line
// head and a few tables, whatever the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meaning/decoded_field.h"
#include "trace/line_recogniser.h"
#include "trace/message_describer.h"
#include "trace/user_names.h"

// A line longer than this is searched for a message in its first
// nMaxLineHead bytes only, and streamed through rather than kept.
inline constexpr std::size_t nMaxLineHead = 64 * 1024;

enum class NameSource {
    trace,    // the trace itself gave it ([Registered:"Name"], a quoted name)
    user,     // --names FILE
    headers,  // the table and the header index
};

struct AnnotatedName {
    std::string name;
    NameSource source = NameSource::headers;
    bool ofClass = false;
};

// What the annotation of one line says.
struct LineFinding {
    RecognisedMessage message;             // its views point into the line
    std::string_view windowClass;          // the line's class, else the default one; empty: none
    std::span<const AnnotatedName> names;  // best first; empty: the number has no name
    DecodedParameters decoded;             // decoded is false unless both parameters were given
};

// How lines are written out: as they came with an annotation after them, or
// as JSON. Called from several threads at once.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    // A whole line: body without its end; end is "\n", "\r\n", or "" for a
    // last line without one. finding is null for a line that holds no message.
    virtual void writeLine(std::string_view body, std::string_view end, const LineFinding* finding,
                           std::string& out) const = 0;
    // A line longer than nMaxLineHead: its bytes in pieces, in order, then
    // its end with head, its first nMaxLineHead bytes.
    virtual void writeLongPiece(std::string_view piece, std::string& out) const = 0;
    virtual void writeLongEnd(std::string_view head, std::string_view end, const LineFinding* finding,
                              std::string& out) const = 0;
};

struct AnnotateSettings {
    std::string defaultClass;  // for lines that name no class; empty: none
    bool win16 = false;        // decode parameters as 16-bit Windows packs them
    bool decimal = false;      // bare numbers of programs' own logging are decimal
};

// The names of the numbers met so far, per class, so a number's names are
// worked out once, and the memory a line's finding reuses for the next. One
// per thread.
class NameCache {
public:
    // A key is two bytes of number and a class name: FNV-1a over its few bytes
    // costs less per line than the library's hash for strings.
    struct KeyHash {
        std::size_t operator()(const std::string& key) const
        {
            std::uint64_t hash = 0xcbf29ce484222325u;
            for (const char c : key)
                hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
            return static_cast<std::size_t>(hash);
        }
    };
    using Entries = std::unordered_map<std::string, std::vector<AnnotatedName>, KeyHash>;

    void clear() { names_.clear(); }
    Entries& entries() { return names_; }
    // The memory a line's key into entries is made in, kept from line to line
    // (a key of a long class name would be an allocation per line).
    std::string& key() { return key_; }
    DecodeScratch& decodeScratch() { return decodeScratch_; }
    LineFinding& finding() { return finding_; }

private:
    Entries names_;
    std::string key_;
    DecodeScratch decodeScratch_;
    LineFinding finding_;
};

class Annotator {
public:
    // describer null: no names at all, every line passes as if it held no message.
    Annotator(const MessageDescriber* describer, const LineWriter& writer, std::vector<UserName> userNames,
              AnnotateSettings settings);

    // Annotates bytes, the next piece of the input, onto out: every line
    // whose end is in it (a line's start may have come in earlier pieces).
    void feed(std::string_view bytes, std::string& out);
    // The last line, when the input did not end with a line end.
    void finish(std::string& out);

    // For annotating on several threads: lines, whole lines each with its end
    // (the last may lack one only at the input's end), annotated into a chunk
    // on any thread, then merged in input order on the thread that feeds. A
    // registered message's line that gives no name of its own waits for the
    // merge, since a name the trace gave before it must be known; a line that
    // gives one is annotated at once and its name kept at the merge.
    struct Chunk {
        struct Event {
            std::size_t at;    // in out
            std::string line;  // a line to annotate at the merge; empty: a name to keep
            WORD number = 0;
            std::string name;
        };
        std::string out;
        std::vector<Event> events;
        void clear()
        {
            out.clear();
            events.clear();
        }
    };
    void annotateWholeLines(std::string_view lines, Chunk& chunk, NameCache& cache) const;
    // Between feeds only: every line fed so far must have ended.
    void merge(const Chunk& chunk, std::string& out);
    // Instead of merge when chunk.out can be written as it is: keeps the
    // names it gave and says true, or says false and keeps nothing.
    bool mergeNeedsNoCopy(const Chunk& chunk);

private:
    using Registry = std::unordered_map<WORD, std::string>;
    // registry null: the lines of registered messages go to deferred instead.
    void annotateLines(std::string_view lines, std::string& out, NameCache& cache, Registry* registry,
                       Chunk* deferred) const;
    void annotateLine(std::string_view body, std::string_view end, std::string& out, NameCache& cache,
                      Registry* registry, Chunk* deferred) const;
    // The finding for a line's message, or false when it holds none.
    bool find(const std::optional<RecognisedMessage>& found, LineFinding& finding,
              std::vector<AnnotatedName>& ownNames, NameCache& cache, Registry* registry) const;
    const std::vector<AnnotatedName>& namesOf(WORD number, std::string_view windowClass, NameCache& cache) const;
    void longPiece(std::string_view piece, std::string& out);
    void startLongLine(std::string_view bytes, std::string& out);
    void feedLongLine(std::string_view& bytes, std::string& out);
    void endLongLine(std::string_view end, std::string& out);

    const MessageDescriber* describer_;
    const LineWriter& writer_;
    std::vector<UserName> userNames_;
    AnnotateSettings settings_;
    Registry registered_;  // names the trace gave, 0xC000-0xFFFF
    NameCache cache_;                                   // the feeding thread's
    std::string partial_;                               // a line begun, not yet ended
    bool inLongLine_ = false;
    bool heldCr_ = false;  // a long line's piece ended in CR: its end may be CR LF
    std::string longHead_;
};
