// The texts of --help and --version, and the report of a wrong command line.
#pragma once

#include <iosfwd>

struct UsageError;

void printHelp(std::ostream& out);
void printVersion(std::ostream& out);
void printUsageError(std::ostream& err, const UsageError& error);
