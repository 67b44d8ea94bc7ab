#include "cli/options.h"

#include <gtest/gtest.h>

using Mode = Options::Mode;

namespace {

struct Accepted {
    std::vector<std::string> args;
    Mode mode;
    bool decimal;
    std::vector<std::string> operands;
};

struct Rejected {
    std::vector<std::string> args;
    const char* message;  // part of the error text
};

}  // namespace

TEST(Options, Accepted)
{
    const Accepted cases[] = {
        {{"5"}, Mode::numbers, false, {"5"}},
        {{"5", "-d", "10"}, Mode::numbers, true, {"5", "10"}},  // options anywhere before --
        {{"--decimal", "65535"}, Mode::numbers, true, {"65535"}},
        {{"--dec", "1"}, Mode::numbers, true, {"1"}},  // unambiguous abbreviation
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
    };
    for (const Accepted& c : cases) {
        const auto parsed = parseOptions(c.args);
        const auto* options = std::get_if<Options>(&parsed);
        ASSERT_NE(options, nullptr) << testing::PrintToString(c.args) << ": "
                                    << std::get<UsageError>(parsed).message;
        EXPECT_EQ(options->mode, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(options->decimal, c.decimal) << testing::PrintToString(c.args);
        EXPECT_EQ(options->operands, c.operands) << testing::PrintToString(c.args);
    }
}

TEST(Options, Rejected)
{
    const Rejected cases[] = {
        {{}, "missing operand"},
        {{"-d"}, "missing operand"},
        {{"--"}, "missing operand"},
        {{"-n"}, "missing NAME operand"},
        {{"-n", "size", ""}, "empty NAME operand"},
        {{"-1"}, "invalid option -- '1'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-dz"}, "invalid option -- 'z'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--list=5"}, "doesn't allow an argument"},
        {{"-l", "5"}, "--list takes no operands"},
        {{"-l", "-n", "size"}, "cannot be used together"},
        {{"--\x01"}, "unrecognized option '--\\x01'"},  // escaped like every echoed text
    };
    for (const Rejected& c : cases) {
        const auto parsed = parseOptions(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << testing::PrintToString(c.args);
        EXPECT_NE(error->message.find(c.message), std::string::npos)
            << testing::PrintToString(c.args) << ": " << error->message;
    }
}

TEST(Options, NegativeNumberWithoutDashDashGetsAHint)
{
    for (const char* arg : {"-1", "-8000", "-ff"}) {
        const auto parsed = parseOptions({arg});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << arg;
        EXPECT_NE(std::get<UsageError>(parsed).hint.find(std::string("msgscout -- ") + arg), std::string::npos)
            << arg;
    }
    // -dz is a known option followed by an unknown one, not a number.
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-dz"})).hint, "");
    EXPECT_EQ(std::get<UsageError>(parseOptions({"-x"})).hint, "");
}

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
        EXPECT_EQ(options->operands, std::vector<std::string>{"400"}) << testing::PrintToString(args);
    }
    // The value is taken as it stands, even when it looks like an option or is empty.
    const auto dashed = parseOptions({"-a", "-c", "-l", "400"});
    ASSERT_TRUE(std::holds_alternative<Options>(dashed));
    EXPECT_EQ(std::get<Options>(dashed).windowClass, "-l");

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

TEST(Options, AnnotateTakesTraceFilesAndItsOwnOptions)
{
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

    const std::pair<std::vector<std::string>, const char*> wrong[] = {
        {{"--annotate", "-l"}, "--annotate and --list cannot be used together"},
        {{"--annotate", "-a"}, "--annotate and --all cannot be used together"},
        {{"--names", "x", "5"}, "--names goes with --annotate"},
        {{"--win16", "5"}, "--win16 goes with --annotate"},
        {{"-c", "Edit", "5"}, "--class goes with --all or --annotate"},
        {{"--annotate", "--names"}, "option '--names' requires an argument"},
        {{"--nam", "x"}, "option '--nam' is ambiguous"},
    };
    for (const auto& [args, message] : wrong) {
        const auto result = parseOptions(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << testing::PrintToString(args);
        EXPECT_EQ(std::get<UsageError>(result).message, message);
    }
}
