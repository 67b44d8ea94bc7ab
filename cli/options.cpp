/*
 * Turns the argument words into one Options, or into a UsageError for the first thing found wrong.
 * A single pass in parseOptions files operands and hands each matched flag to Reader::apply, which
 * only records it. What the flags mean together is settled in Reader::finish, since an option may
 * come before or after those it depends on. finish runs once, last, and also when --help or
 * --version cuts the pass short. Operands stay text; their numbers are not read here.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "cli/escape.h"
#include "meaning/window_classes.h"
#include "meaning/words.h"
#include "table/message_id.h"

namespace {

// A flag seen on the command line, by its short letter or its long name.
enum class Flag { decimal, list, name, help, version, all, json, verbose, windowClass, conditions, includedOnly, noIndex, forgetIndex, notification, decode, win16, annotate, namesFile };

// One row of the table that both spellings are looked up in. Without takesValue an = after the
// long name is refused, except for --name.
struct Option {
    std::string_view name;
    char shortName;  // 0: long only
    Flag flag;
    bool takesValue = false;  // --name=VALUE, --name VALUE, -xVALUE or -x VALUE
};

// Row order does not affect matching. The count must follow the rows: a larger one would still
// compile and leave rows with an empty name and Flag::decimal.
constexpr std::array<Option, 18> knownOptions{{
    {"decimal", 'd', Flag::decimal},
    {"list", 'l', Flag::list},
    {"name", 'n', Flag::name},
    {"help", 'h', Flag::help},
    {"version", 0, Flag::version},
    {"all", 'a', Flag::all},
    {"json", 0, Flag::json},
    {"verbose", 'v', Flag::verbose},
    {"class", 'c', Flag::windowClass, true},
    {"conditions", 0, Flag::conditions},
    {"included-only", 0, Flag::includedOnly},
    {"no-index", 0, Flag::noIndex},
    {"forget-index", 0, Flag::forgetIndex},
    {"notification", 'N', Flag::notification},
    {"decode", 'x', Flag::decode},
    {"annotate", 0, Flag::annotate},
    {"names", 0, Flag::namesFile, true},
    {"win16", 0, Flag::win16},
}};

// Gathers flags in any order and judges them together at the end. The questions (list, names, all
// and so on) are separate booleans, not written to options.mode at once, so that finish can still
// see two of them given.
class Reader {
public:
    // False when the flag ends the reading (--help, --version). value is the
    // option's own argument, for those that take one.
    bool apply(Flag flag, std::string value = {})
    {
        switch (flag) {
        case Flag::windowClass: options.windowClass = std::move(value); return true;
        case Flag::annotate: annotate = true; return true;
        case Flag::namesFile: options.namesFile = std::move(value); return true;
        case Flag::decimal: options.decimal = true; return true;
        case Flag::list: list = true; return true;
        case Flag::name: names = true; return true;
        case Flag::all: all = true; return true;
        case Flag::json: options.json = true; return true;
        case Flag::verbose: options.verbose = true; return true;
        case Flag::conditions: options.conditions = true; return true;
        case Flag::includedOnly: options.includedOnly = true; return true;
        case Flag::noIndex: options.noIndex = true; return true;
        case Flag::forgetIndex: forget = true; return true;
        case Flag::notification: notifications = true; return true;
        case Flag::decode: decode = true; return true;
        case Flag::win16: options.win16 = true; return true;
        // False makes parseOptions stop: --help --bogus shows the help, while --bogus --help is an
        // error because the bad word is met first.
        case Flag::help: options.mode = Options::Mode::help; return false;
        case Flag::version: options.mode = Options::Mode::version; return false;
        }
        return true;
    }

    std::variant<Options, UsageError> finish()
    {
        // Comes before the other checks, so that help is given even after flags that clash, as in
        // -a -l --help.
        if (options.mode == Options::Mode::help || options.mode == Options::Mode::version) {
            options.operands.clear();
            return options;
        }
        // Tested ahead of the check for two questions, so a clash with another question gets this
        // message instead.
        if (forget) {
            if (list || names || all || notifications || decode || annotate || !options.operands.empty())
                return UsageError{"--forget-index takes no operands and no other question", {}};
            options.mode = Options::Mode::forgetIndex;
            return options;
        }
        // --class help is a question of its own, answered whatever else is asked.
        if (options.windowClass && equalIgnoringCase(*options.windowClass, "help")) {
            // Being ahead of the findWindowClass test keeps help from being refused as an unknown
            // class.
            options.mode = Options::Mode::classes;
            options.operands.clear();
            return options;
        }
        // Row order decides the wording, not the order typed: -n -l gives "--list and --name
        // cannot be used together".
        const std::pair<bool, const char*> queries[] = {{list, "--list"},
                                                        {names, "--name"},
                                                        {all, "--all"},
                                                        {notifications, "--notification"},
                                                        {decode, "--decode"},
                                                        {annotate, "--annotate"}};
        const char* firstQuery = nullptr;
        // Stops at the second question found, so of three only the first two are named. After the
        // loop at most one is set, which the branches below rely on.
        for (const auto& [given, name] : queries) {
            if (!given)
                continue;
            if (firstQuery != nullptr)
                return UsageError{std::string(firstQuery) + " and " + name + " cannot be used together", {}};
            firstQuery = name;
        }
        if (options.windowClass) {
            if (!all && !notifications && !decode && !annotate)
                return UsageError{"--class goes with --all, --notification, --decode or --annotate", {}};
            if (findWindowClass(*options.windowClass) == nullptr)
                return UsageError{"unknown window class " + quoted(*options.windowClass),
                                  "msgscout --class help lists the known classes"};
        }
        // Only the index's answers know where a name is defined.
        if (options.conditions && !all && !names)
            return UsageError{"--conditions goes with --all or --name", {}};
        if (options.win16 && !decode && !annotate)
            return UsageError{"--win16 goes with --decode or --annotate", {}};
        if (options.namesFile && !annotate)
            return UsageError{"--names goes with --annotate", {}};
        // Returns ahead of the checks for missing operands, since an empty list is valid here.
        if (annotate) {
            // The operands are trace files; none, or "-", is standard input.
            options.mode = Options::Mode::annotate;
            return options;
        }
        if (notifications || decode) {
            options.mode = notifications ? Options::Mode::notifications : Options::Mode::decode;
            if (options.operands.empty())
                return UsageError{notifications ? "missing CODE operand" : "missing MESSAGE WPARAM LPARAM operands", {}};
            // Zero operands would pass this test, as 0 % 3 is 0, hence the check for none first.
            // With four, 4 % 3 is 1 and the hint says "4 operands given".
            if (decode && options.operands.size() % 3 != 0)
                return UsageError{"--decode takes its operands in threes: MESSAGE WPARAM LPARAM",
                                  std::to_string(options.operands.size()) + " operands given"};
            return options;
        }
        if (all) {
            options.mode = Options::Mode::all;
            if (options.operands.empty())
                return UsageError{"missing operand", {}};
            return options;
        }
        if (list) {
            if (!options.operands.empty())
                return UsageError{"--list takes no operands", {}};
            options.mode = Options::Mode::list;
            return options;
        }
        // --decimal is about NUMBER operands only; with --name it changes nothing.
        options.mode = names ? Options::Mode::names : Options::Mode::numbers;
        // Empty args end here too, as "missing operand", so a caller that gives no arguments
        // another meaning has to test for that before parseOptions.
        if (options.operands.empty())
            return UsageError{names ? "missing NAME operand" : "missing operand", {}};
        // An empty NAME is in every name: a script whose variable came out empty
        // would get the whole index and success. It is a wrong command line.
        if (names && std::find(options.operands.begin(), options.operands.end(), std::string()) != options.operands.end())
            return UsageError{"empty NAME operand", "give a name, a part of one, or a pattern such as 'LVM_*ITEM*'"};
        return options;
    }

    Options options;
    bool list = false;
    bool names = false;
    bool all = false;
    bool forget = false;
    bool notifications = false;
    bool decode = false;
    bool annotate = false;
};

// An unknown option that reads as a number after its dash is almost always a
// negative number. The command to type keeps the options before it (-N, -d,
// -x's other operands), so that it asks the same question; it is shown when
// the number is the last argument, where nothing after the -- changes meaning.
std::string negativeNumberHint(const std::vector<std::string>& args, std::size_t at)
{
    const std::string& arg = args[at];
    // The same reading is used whether or not -d came before. Text that is no number gives an
    // empty hint, which printUsageError leaves out.
    if (!parseMessageId(std::string_view(arg).substr(1), false))
        return {};
    std::string hint = "to look up " + quoted(arg) + ", put -- before it";
    if (at + 1 != args.size())
        return hint;
    hint += ": msgscout";
    // For -N -5 the hint ends in "msgscout -N -- -5"; a lone -5 has nothing to copy and gives
    // "msgscout -- -5".
    for (std::size_t i = 0; i < at; ++i)
        hint += " " + escapeText(args[i]);
    return hint + " -- " + escapeText(arg);
}

}  // namespace

// Walks the words once; at is also advanced inside the loop when an option takes the next word as
// its value. A bad word returns at once, so finish's checks of combinations are not reached.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args)
{
    Reader reader;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // An empty word and a lone - are too short to be options. optionsEnded is tested first, so
        // a second -- is an operand.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            reader.options.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::string_view body = std::string_view(arg).substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view given = body.substr(0, equals);
            const Option* match = nullptr;
            bool ambiguous = false;
            // An exact name wins over longer ones, so --name is not ambiguous although --names
            // begins with it. Otherwise a prefix must fit one row: --dec fits decimal and decode,
            // --deci only decimal.
            for (const Option& option : knownOptions) {
                if (option.name == given) {
                    match = &option;
                    ambiguous = false;
                    break;
                }
                if (option.name.starts_with(given)) {
                    ambiguous = match != nullptr;
                    match = &option;
                }
            }
            if (ambiguous)
                return UsageError{"option " + quoted("--" + std::string(given)) + " is ambiguous", {}};
            if (match == nullptr)
                return UsageError{"unrecognized option " + quoted(arg), {}};
            std::string value;
            // The next word is taken whatever it looks like, so --class -l makes -l the class
            // name. An = with nothing after it gives an empty value, not a missing one.
            if (match->takesValue) {
                if (equals != std::string_view::npos)
                    value = body.substr(equals + 1);
                else if (++at < args.size())
                    value = args[at];
                else
                    return UsageError{"option " + quoted("--" + std::string(match->name)) + " requires an argument", {}};
            } else if (equals != std::string_view::npos) {
                // --name=NAME reads as --name NAME.
                if (match->flag != Flag::name)
                    return UsageError{"option " + quoted("--" + std::string(match->name)) +
                                          " doesn't allow an argument",
                                      {}};
                // The name keeps its place among the operands: --name=A B asks for A, then B.
                // --name= adds an empty operand, left for finish to judge.
                reader.options.operands.emplace_back(body.substr(equals + 1));
            }
            if (!reader.apply(match->flag, std::move(value)))
                return reader.finish();
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const Option* match = nullptr;
            for (const Option& option : knownOptions)
                if (option.shortName != 0 && option.shortName == arg[i])
                    match = &option;
            // The hint is asked for only at the first letter: -5 may get it, while in -d5 the 5 is
            // just an invalid option.
            if (match == nullptr)
                return UsageError{"invalid option -- " + quoted(std::string(1, arg[i])),
                                  i == 1 ? negativeNumberHint(args, at) : std::string()};
            std::string value;
            if (match->takesValue) {
                // The rest of the bundle is the value (-cEdit), else the next argument.
                if (i + 1 < arg.size())
                    value = arg.substr(i + 1);
                else if (++at < args.size())
                    value = args[at];
                else
                    return UsageError{"option requires an argument -- " + quoted(std::string(1, arg[i])), {}};
                // The letter loop must end here, or the letters of Edit in -cEdit would be read as
                // options. arg still refers to the option's own word after ++at.
                i = arg.size();
            }
            if (!reader.apply(match->flag, std::move(value)))
                return reader.finish();
        }
    }
    return reader.finish();
}
