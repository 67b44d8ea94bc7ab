// The command-line face: looks numbers up and lists the table on standard output.
#pragma once

// Whether these arguments ask for the command line rather than the window.
bool wantsCommandLine(int argc, char** argv);

// Runs the command line; the result is the process exit status.
int runCommandLine(int argc, char** argv);
