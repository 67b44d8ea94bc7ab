// The command line of the benchmarks that time two commands in turn:
//   PROGRAM COUNT -- A... -- B...
// COUNT runs or pairs, then the two commands, each its program and arguments.
#pragma once

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

struct TwoCommands {
    int count = 0;
    std::vector<char*> a;
    std::vector<char*> b;  // empty when the second "--" is missing or ends argv
};

// Empty unless argv has at least COUNT, "--" and two words more; either
// command may still be empty, for the caller to refuse as it will.
inline std::optional<TwoCommands> readTwoCommands(int argc, char** argv)
{
    if (argc < 5 || std::strcmp(argv[2], "--") != 0)
        return std::nullopt;
    TwoCommands commands;
    commands.count = std::atoi(argv[1]);
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        commands.a.push_back(argv[i]);
    for (++i; i < argc; ++i)
        commands.b.push_back(argv[i]);
    return commands;
}
