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
