// The command line's questions about what a message means: the notification
// names of a code (-N), a message's parameters decoded (-x), and the known
// window classes (--class help). Each answer is made once and then written as
// rows or as a JSON query.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/index_lookups.h"
#include "meaning/decoded_field.h"

class MeaningNames;
struct WindowClass;

struct MeaningQuestion {
    const MessageSources& sources;  // the table, the index, and --class
    const MeaningNames& names;      // the index's names, or the built-in facts
    bool decimal = false;
    bool win16 = false;
};

// One name of a notification code.
struct FoundNotification {
    std::string name;
    std::int64_t value = 0;
    std::string carrier;  // "WM_COMMAND" or "WM_NOTIFY"
    std::string file;     // empty: a built-in fact
    unsigned line = 0;
    std::optional<bool> ofClass;
};

struct NotificationAnswer {
    Outcome outcome = Outcome::found;
    std::string reason;  // invalid: why
    std::uint32_t code = 0;
    std::vector<FoundNotification> found;  // the class's families first
};

NotificationAnswer answerNotification(const MeaningQuestion& question, std::string_view text);

struct DecodeAnswer {
    Outcome outcome = Outcome::found;
    std::string invalidOperand;  // invalid: which of the three, and why
    std::string reason;
    std::string note;            // unknown: why nothing was found
    struct Block {
        FoundMessage message;        // the name and number asked about
        DecodedParameters decoded;   // decoded.message: the name decoded as
        std::vector<FoundMessage> names;  // not decoded: every name of the number, or the name asked for
    };
    std::vector<Block> blocks;  // one per number of the message
};

DecodeAnswer answerDecode(const MeaningQuestion& question, std::string_view message, std::string_view wParam,
                          std::string_view lParam);

// Rows on out, problems on err.
Outcome printNotification(const NotificationAnswer& answer, std::string_view text, std::ostream& out,
                          std::ostream& err);
Outcome printDecode(const DecodeAnswer& answer, std::ostream& out, std::ostream& err);

// --class help: "CLASS\tALIASES\tFAMILIES" rows.
void printClasses(std::ostream& out);

// The answers as JSON queries (see json_answer.h for the document around them).
nlohmann::ordered_json notificationQuery(const NotificationAnswer& answer, std::string_view text);
nlohmann::ordered_json decodeQuery(const DecodeAnswer& answer, std::string_view message, std::string_view wParam,
                                   std::string_view lParam, const WindowClass* windowClass);
