// Every "$ msgscout ..." example of README.md, run as a reader would run it in
// samples/, prints what the README shows. The README is read when the test
// runs, so an example added or changed on any branch is checked as it stands.
//
// How an example is read (README.md, "Examples in this README", says the same):
// - it is a line of an indented code block that begins "$ "; the command after
//   it is run by /bin/sh, so it may set variables first (INCLUDE=inc msgscout
//   ...), pipe (| head -3) and end in a # comment;
// - only commands whose first word, after any NAME=value, is msgscout run;
// - the indented lines after it, up to the next "$ " line or the block's end,
//   are its output: those that begin "msgscout: " are standard error, the
//   others standard output, each compared line for line (the exit status is
//   not);
// - all examples run in order in one copy of samples/, with HOME and
//   XDG_CACHE_HOME in folders of the test's own and no INCLUDE unless the
//   example sets it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Example {
    int line = 0;  // of the "$ " line in README.md, for the failure message
    std::string command;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

constexpr std::string_view indent = "    ";
constexpr std::string_view prompt = "    $ ";
constexpr std::string_view errorPrefix = "msgscout: ";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether the command's first word, after NAME=value assignments (a value
// may be quoted, blanks and all), is msgscout.
bool runsMsgscout(std::string_view command)
{
    auto skipBlanks = [&command] {
        while (!command.empty() && (command.front() == ' ' || command.front() == '\t'))
            command.remove_prefix(1);
    };
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (skipBlanks();; skipBlanks()) {
        std::size_t n = 0;
        while (n < command.size() && isNameChar(command[n]))
            ++n;
        if (n == 0 || n == command.size() || command[n] != '=')
            break;
        // The value: up to a blank outside quotes.
        char quote = 0;
        for (++n; n < command.size() && (quote != 0 || (command[n] != ' ' && command[n] != '\t')); ++n) {
            if (quote == 0 && (command[n] == '\'' || command[n] == '"'))
                quote = command[n];
            else if (command[n] == quote)
                quote = 0;
        }
        command.remove_prefix(n);
    }
    constexpr std::string_view program = "msgscout";
    return command.substr(0, program.size()) == program &&
           (command.size() == program.size() || command[program.size()] == ' ' || command[program.size()] == '\t');
}

std::vector<Example> readExamples(const fs::path& readme)
{
    std::ifstream in(readme);
    std::vector<Example> examples;
    bool inExample = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (startsWith(line, prompt)) {
            const std::string command = line.substr(prompt.size());
            inExample = runsMsgscout(command);
            if (inExample)
                examples.push_back({number, command, {}, {}});
        } else if (inExample && startsWith(line, indent)) {
            const std::string shown = line.substr(indent.size());
            (startsWith(shown, errorPrefix) ? examples.back().err : examples.back().out).push_back(shown);
        } else {
            inExample = false;
        }
    }
    return examples;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string shown(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "    " + line + "\n";
    return text.empty() ? "    (nothing)\n" : text;
}

class ReadmeExamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(MSGSCOUT_SAMPLES, root / "samples", fs::copy_options::recursive);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "home");
        fs::create_directories(root / "cache");
        fs::create_symlink(MSGSCOUT_EXE, root / "bin" / "msgscout");
    }

    ProgramRun run(const std::string& command) const
    {
        ProgramSetting setting;
        setting.directory = root / "samples";
        setting.environment = {
            "PATH=" + (root / "bin").string() + ":/usr/local/bin:/usr/bin:/bin",
            "HOME=" + (root / "home").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "LC_ALL=C.UTF-8",
        };
        return runProgram("/bin/sh", {"-c", command}, setting);
    }

    test_support::TempDir temp{"readme"};
    fs::path root = temp.path();
};

}  // namespace

TEST_F(ReadmeExamples, EveryExamplePrintsWhatTheReadmeShows)
{
    const std::vector<Example> examples = readExamples(MSGSCOUT_README);
    ASSERT_FALSE(examples.empty()) << "no \"$ msgscout\" example found in " << MSGSCOUT_README;
    for (const Example& example : examples) {
        const ProgramRun r = run(example.command);
        const std::vector<std::string> out = linesOf(r.out);
        const std::vector<std::string> err = linesOf(r.err);
        EXPECT_TRUE(out == example.out && err == example.err)
            << "README.md:" << example.line << ": $ " << example.command << "\n"
            << "  standard output, shown:\n" << shown(example.out) << "  printed:\n" << shown(out)
            << "  standard error, shown:\n" << shown(example.err) << "  printed:\n" << shown(err);
    }
}

// The reading rules above, on a README of the test's own.
TEST_F(ReadmeExamples, ExamplesAreReadAsTheRulesSay)
{
    const fs::path readme = root / "README.md";
    std::ofstream(readme) << "Text $ msgscout 1 (not in a block)\n"
                             "\n"
                             "    $ msgscout 5 0x30b    # two\n"
                             "    WM_SIZE\t0x0005\n"
                             "    msgscout: a note\n"
                             "    WM_SIZECLIPBOARD\t0x030b\n"
                             "    $ INCLUDE='a;b c' LC_ALL=C msgscout -l | head -1\n"
                             "    WM_ACTIVATE\t0x0006\n"
                             "\n"
                             "    NOT OUTPUT\n"
                             "    $ cmake --install build\n"
                             "    not an example\n"
                             "    $ msgscoutx 5\n"
                             "    $ A=msgscout tail -f log | msgscout --annotate\n"
                             "    $ msgscout -d 15\n";
    const std::vector<Example> examples = readExamples(readme);
    ASSERT_EQ(examples.size(), 3u);
    EXPECT_EQ(examples[0].line, 3);
    EXPECT_EQ(examples[0].command, "msgscout 5 0x30b    # two");
    EXPECT_EQ(examples[0].out, (std::vector<std::string>{"WM_SIZE\t0x0005", "WM_SIZECLIPBOARD\t0x030b"}));
    EXPECT_EQ(examples[0].err, (std::vector<std::string>{"msgscout: a note"}));
    EXPECT_EQ(examples[1].command, "INCLUDE='a;b c' LC_ALL=C msgscout -l | head -1");
    EXPECT_EQ(examples[1].out, (std::vector<std::string>{"WM_ACTIVATE\t0x0006"}));
    EXPECT_EQ(examples[2].command, "msgscout -d 15");
    EXPECT_TRUE(examples[2].out.empty());
}
