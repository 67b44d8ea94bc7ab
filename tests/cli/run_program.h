// Runs a program as a user would from a shell: its own working directory, an
// environment given in full, and its output captured.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

struct ProgramSetting {
    std::filesystem::path directory;
    std::vector<std::string> environment;            // "NAME=value", nothing inherited
    std::optional<std::filesystem::path> stdoutFile;  // instead of capturing standard output
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramSetting& setting);

// The same under wrapper: a program and its leading arguments (a limit's,
// or one that takes threads away) that run program; alone when it is empty.
ProgramRun runProgramUnder(const std::vector<std::string>& wrapper, const std::string& program,
                           const std::vector<std::string>& args, const ProgramSetting& setting);

// environment with this test run's sanitizer settings added (ASAN_OPTIONS,
// LSAN_OPTIONS, UBSAN_OPTIONS, those that are set): a sanitizer build's
// settings are the test run's, not the user's, so they pass to the program
// however little else does.
std::vector<std::string> withSanitizerSettings(std::vector<std::string> environment);

// strings as execve takes an argument or environment list: a pointer to
// each, then a null. Good while strings lives unchanged.
std::vector<char*> execList(std::vector<std::string>& strings);
