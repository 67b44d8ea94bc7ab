/*
 * Checks how parseOptions turns an argument list into either an Options value or a UsageError. Two
 * tables cover the common ground: accepted lines with their mode, decimal flag and operands, and
 * rejected lines with part of their message. The later tests look at what those tables leave out,
 * such as option values, hints and the flags for the index. Most of them first assert which
 * alternative came back, because reading the other one would throw or go through a null pointer.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

using Mode = Options::Mode;

namespace {

// What the table compares for a line that parses. Other fields of Options, such as windowClass or
// win16, are not compared, so a case here shows only that their options are accepted.
struct Accepted {
    std::vector<std::string> args;
    Mode mode;
    bool decimal;
    std::vector<std::string> operands;
};

// Holding only part of the message lets one case stand for a longer text: "--class goes with"
// matches whatever list of options follows it.
struct Rejected {
    std::vector<std::string> args;
    const char* message;  // part of the error text
};

}  // namespace

// Order matters in several cases. In -dhx the d is applied before h ends the reading, so decimal
// is true and the x is never reported. Everything after -- is an operand, even --list or -h. With
// --class help the mode is classes and the operands come back empty, although a 5 was typed.
TEST(Options, Accepted)
{
    const Accepted cases[] = {
        {{"5"}, Mode::numbers, false, {"5"}},
        {{"5", "-d", "10"}, Mode::numbers, true, {"5", "10"}},  // options anywhere before --
        {{"--decimal", "65535"}, Mode::numbers, true, {"65535"}},
        {{"--deci", "1"}, Mode::numbers, true, {"1"}},  // unambiguous abbreviation
        {{"--", "-1", "-8000"}, Mode::numbers, false, {"-1", "-8000"}},
        {{"--", "--list"}, Mode::numbers, false, {"--list"}},
        {{"-"}, Mode::numbers, false, {"-"}},  // a lone dash is an operand
        {{""}, Mode::numbers, false, {""}},    // so is an empty one
        {{"-l"}, Mode::list, false, {}},
        {{"--list"}, Mode::list, false, {}},
        {{"-dl"}, Mode::list, true, {}},  // bundled; --decimal changes nothing for the list
        {{"-n", "size", "WM_CREATE"}, Mode::names, false, {"size", "WM_CREATE"}},
        {{"--name=size", "paint"}, Mode::names, false, {"size", "paint"}},
        {{"--name", "--", "-odd"}, Mode::names, false, {"-odd"}},
        {{"--help"}, Mode::help, false, {}},
        {{"--help", "--bogus"}, Mode::help, false, {}},  // the first of --help, --version wins
        {{"5", "--version", "-l"}, Mode::version, false, {}},
        {{"--h"}, Mode::help, false, {}},
        {{"-h"}, Mode::help, false, {}},
        {{"-h", "--bogus", "5"}, Mode::help, false, {}},
        {{"-dhx"}, Mode::help, true, {}},  // help ends the reading, in a bundle too
        {{"-l", "-h", "5"}, Mode::help, false, {}},
        {{"--", "-h"}, Mode::numbers, false, {"-h"}},
        {{"--forget-index"}, Mode::forgetIndex, false, {}},
        {{"--no-index", "--included-only", "-a", "5"}, Mode::all, false, {"5"}},
        {{"--no-i", "-n", "x"}, Mode::names, false, {"x"}},  // --no-i is --no-index only
        {{"-N", "FFFFFFF4"}, Mode::notifications, false, {"FFFFFFF4"}},
        {{"-N", "-d", "--", "-12"}, Mode::notifications, true, {"-12"}},
        {{"--notification", "-cListView", "FFF4"}, Mode::notifications, false, {"FFF4"}},
        {{"-x", "0x111", "03000065", "00010234"}, Mode::decode, false, {"0x111", "03000065", "00010234"}},
        {{"--decode", "--win16", "5", "0", "0", "WM_SIZE", "0", "0"}, Mode::decode, false,
         {"5", "0", "0", "WM_SIZE", "0", "0"}},
        {{"-xd", "5", "0", "10"}, Mode::decode, true, {"5", "0", "10"}},
        // --class help answers whatever else is asked.
        {{"--class", "help"}, Mode::classes, false, {}},
        {{"-c", "HELP", "-a", "5"}, Mode::classes, false, {}},
    };
    for (const Accepted& c : cases) {
        const auto parsed = parseOptions(c.args);
        // get_if gives null when the result holds the error instead of throwing, so the failure
        // can name the arguments that caused it.
        const auto* options = std::get_if<Options>(&parsed);
        // ASSERT rather than EXPECT, because the checks below dereference the pointer; a failure
        // ends the test and leaves later cases unrun. The streamed error text is evaluated only on
        // failure, when the result holds a UsageError.
        ASSERT_NE(options, nullptr) << testing::PrintToString(c.args) << ": "
                                    << std::get<UsageError>(parsed).message;
        EXPECT_EQ(options->mode, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(options->decimal, c.decimal) << testing::PrintToString(c.args);
        EXPECT_EQ(options->operands, c.operands) << testing::PrintToString(c.args);
    }
}

// Some refusals depend on the mode. An empty operand is an error after -n, though the table above
// accepts it as a number. --decode wants its operands in threes, so two are refused, and none at
// all gets a message of its own. An abbreviation must fit one option: --dec is refused where
// --deci passes.
TEST(Options, Rejected)
{
    const Rejected cases[] = {
        {{}, "missing operand"},
        {{"-d"}, "missing operand"},
        {{"--"}, "missing operand"},
        {{"-n"}, "missing NAME operand"},
        {{"-n", "size", ""}, "empty NAME operand"},
        {{"-1"}, "invalid option -- '1'"},
        {{"-q"}, "invalid option -- 'q'"},
        {{"-x", "5", "0"}, "in threes"},
        {{"-x"}, "missing MESSAGE WPARAM LPARAM"},
        {{"-N"}, "missing CODE operand"},
        {{"-N", "-x", "5", "0", "0"}, "cannot be used together"},
        {{"-a", "-N", "5"}, "cannot be used together"},
        {{"-c", "Edit", "5"}, "--class goes with"},
        {{"-c", "Edit", "-n", "size"}, "--class goes with"},
        {{"-c", "Edit", "-l"}, "--class goes with"},
        {{"-a", "-c", "Blah", "5"}, "unknown window class 'Blah'"},
        {{"--win16", "5"}, "--win16 goes with --decode"},
        {{"--win16", "-N", "5"}, "--win16 goes with --decode"},
        {{"-dz"}, "invalid option -- 'z'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--dec", "1"}, "option '--dec' is ambiguous"},  // --decimal or --decode
        {{"--list=5"}, "doesn't allow an argument"},
        {{"-l", "5"}, "--list takes no operands"},
        {{"-l", "-n", "size"}, "cannot be used together"},
        {{"--\x01"}, "unrecognized option '--\\x01'"},  // escaped like every echoed text
        {{"--conditions", "5"}, "--conditions goes with --all or --name"},
        {{"--conditions", "-l"}, "--conditions goes with --all or --name"},
        {{"--c", "-a", "5"}, "option '--c' is ambiguous"},  // --class or --conditions
        {{"--conditions=1", "-a", "5"}, "doesn't allow an argument"},
        {{"--forget-index", "5"}, "--forget-index takes no operands"},
        {{"--forget-index", "-l"}, "--forget-index takes no operands"},
    };
    for (const Rejected& c : cases) {
        const auto parsed = parseOptions(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << testing::PrintToString(c.args);
        // A substring search, so wording around the expected part may change without failing the
        // case.
        EXPECT_NE(error->message.find(c.message), std::string::npos)
            << testing::PrintToString(c.args) << ": " << error->message;
    }
}

// Also shows that --conditions may come before or after the operands, be shortened to --cond, and
// stand beside --json.
TEST(Options, ConditionsGoWithTheIndexsAnswers)
{
    // The first list spells out its type because the loop deduces the element type from it; the
    // nested braces after it have no type of their own and are converted to that one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--conditions", "-a", "5"},
                                                 {"-n", "LVM_*", "--cond"}, {"--json", "--conditions", "-a", "5"}}) {
        const auto parsed = parseOptions(args);
        const auto* options = std::get_if<Options>(&parsed);
        ASSERT_NE(options, nullptr) << testing::PrintToString(args);
        EXPECT_TRUE(options->conditions) << testing::PrintToString(args);
    }
    // Without the option the flag must stay off, or the loop above would pass for a parser that
    // always sets it.
    const auto parsed = parseOptions({"-a", "5"});
    EXPECT_FALSE(std::get<Options>(parsed).conditions);
}

// An argument such as -1 is refused as an unknown option, and the hint shows how to type it as a
// number. The digits may be hexadecimal, as in -ff.
TEST(Options, NegativeNumberWithoutDashDashGetsAHint)
{
    for (const char* arg : {"-1", "-8000", "-ff"}) {
        const auto parsed = parseOptions({arg});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << arg;
        EXPECT_NE(std::get<UsageError>(parsed).hint.find(std::string("msgscout -- ") + arg), std::string::npos)
            << arg;
    }
    // The command to type asks the same question: the options and operands
    // before the number stay.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-N", "-d", "-12"})).hint,
              "to look up '-12', put -- before it: msgscout -N -d -- -12");
    // The -- goes right before the negative number, so EM_SETSEL and 0 keep their places and the
    // three operands stay in order.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-x", "EM_SETSEL", "0", "-1"})).hint,
              "to look up '-1', put -- before it: msgscout -x EM_SETSEL 0 -- -1");
    // Before another argument, which could be an option, no command is made up.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-1", "-d"})).hint, "to look up '-1', put -- before it");
    // -dz is a known option followed by an unknown one, not a number.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-dz"})).hint, "");
    // The letter q is no hexadecimal digit, so -q cannot be a mistyped negative number and gets no
    // hint.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-q"})).hint, "");
}

// A value can follow an equals sign, finish the word of a short option, or be the next argument.
// In -acEdit the a is a plain flag, while c takes the rest of the word, so Edit is not read as
// more bundled letters.
TEST(Options, AnOptionsValueComesFromItsOwnWordOrTheNext)
{
    const std::vector<std::vector<std::string>> forms = {
        {"-a", "--class=Edit", "400"}, {"-a", "--class", "Edit", "400"}, {"-a", "--cl", "Edit", "400"},
        {"-a", "-cEdit", "400"},       {"-a", "-c", "Edit", "400"},      {"-acEdit", "400"},
    };
    for (const auto& args : forms) {
        const auto parsed = parseOptions(args);
        const auto* options = std::get_if<Options>(&parsed);
        ASSERT_NE(options, nullptr) << testing::PrintToString(args) << ": " << std::get<UsageError>(parsed).message;
        EXPECT_EQ(options->windowClass, "Edit") << testing::PrintToString(args);
        // The operands are checked along with the class: if the value were not consumed, Edit
        // would show up here ahead of 400.
        EXPECT_EQ(options->operands, std::vector<std::string>{"400"}) << testing::PrintToString(args);
    }
    // The value is taken as it stands, even when it looks like an option: a
    // class named -l, which no class is, rather than --list.
    const auto dashed = parseOptions({"-a", "-c", "-l", "400"});
    // Were -l read as an option here, the class would be missing its value or --all would clash
    // with --list. The exact message below shows that neither happened.
    ASSERT_TRUE(std::holds_alternative<UsageError>(dashed));
    EXPECT_EQ(std::get<UsageError>(dashed).message, "unknown window class '-l'");
    EXPECT_EQ(std::get<UsageError>(dashed).hint, "msgscout --class help lists the known classes");

    // A value is missing only when the option is the last argument, since any following word would
    // be taken as the value. The long and short forms word the error differently.
    const std::pair<std::vector<std::string>, const char*> missing[] = {
        {{"-a", "400", "--class"}, "option '--class' requires an argument"},
        {{"-a", "400", "-c"}, "option requires an argument -- 'c'"},
    };
    for (const auto& [args, message] : missing) {
        const auto parsed = parseOptions(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << testing::PrintToString(args);
        EXPECT_NE(std::get<UsageError>(parsed).message.find(message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

// Neither flag is a mode of its own: both are recorded beside the names lookup, and both stay off
// unless asked for.
TEST(Options, TheIndexsChoices)
{
    const auto parsed = parseOptions({"--no-index", "--included-only", "-n", "x"});
    // A reference into parsed, which must therefore outlive it. If the arguments were refused, get
    // throws and the test fails there.
    const auto& options = std::get<Options>(parsed);
    EXPECT_TRUE(options.noIndex);
    EXPECT_TRUE(options.includedOnly);
    // Taken by value because the parse result is a temporary that is gone after this statement; a
    // reference to its Options would dangle.
    const auto plain = std::get<Options>(parseOptions({"-a", "5"}));
    EXPECT_FALSE(plain.noIndex);
    EXPECT_FALSE(plain.includedOnly);
}

// In this mode the operands are files instead of numbers, and a lone dash counts as one of them.
TEST(Options, AnnotateTakesTraceFilesAndItsOwnOptions)
{
    // Options and operands are mixed on purpose: ours.txt must go to --names and Edit to -c,
    // leaving only a.log and the dash as operands, in the order typed.
    const auto parsed = parseOptions({"--annotate", "a.log", "--names", "ours.txt", "-", "-cEdit", "--win16", "-d"});
    const auto* options = std::get_if<Options>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->mode, Options::Mode::annotate);
    EXPECT_EQ(options->operands, (std::vector<std::string>{"a.log", "-"}));
    EXPECT_EQ(options->namesFile, "ours.txt");
    EXPECT_EQ(options->windowClass, "Edit");
    EXPECT_TRUE(options->win16);
    EXPECT_TRUE(options->decimal);
    // No file: standard input.
    EXPECT_TRUE(std::get<Options>(parseOptions({"--annotate"})).operands.empty());
    // --name is still --name exactly, though --names now begins the same.
    EXPECT_EQ(std::get<Options>(parseOptions({"--name", "size"})).mode, Options::Mode::names);

    // These messages are compared whole, unlike those in the Rejected table, so they pin down the
    // full list of modes that --class and --win16 go with. --nam begins both --name and --names,
    // so it is ambiguous, while the complete word --name is an exact match and wins.
    const std::pair<std::vector<std::string>, const char*> wrong[] = {
        {{"--annotate", "-l"}, "--list and --annotate cannot be used together"},
        {{"--annotate", "-a"}, "--all and --annotate cannot be used together"},
        {{"--names", "x", "5"}, "--names goes with --annotate"},
        {{"--win16", "5"}, "--win16 goes with --decode or --annotate"},
        {{"-c", "Edit", "5"}, "--class goes with --all, --notification, --decode or --annotate"},
        {{"--annotate", "--names"}, "option '--names' requires an argument"},
        {{"--nam", "x"}, "option '--nam' is ambiguous"},
    };
    for (const auto& [args, message] : wrong) {
        const auto result = parseOptions(args);
        // Stops before the get below, which would throw if the arguments had been accepted, and
        // names the arguments at fault.
        ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << testing::PrintToString(args);
        EXPECT_EQ(std::get<UsageError>(result).message, message);
    }
}
