// --annotate: trace files (or standard input) written to standard output
// with every message line annotated.
#pragma once

struct Options;

// The exit status to end with: 0 when every input was read to its end; 2 when
// one could not be read (each said on standard error, the others annotated
// all the same), when --names FILE is unreadable or wrong, or when standard
// output could not be written; 3 when there is no table at all (the lines
// then pass unchanged); exitClosedPipe when the reader went away.
int annotateTraces(const Options& options);

// The status of a run whose output was closed by its reader (as after | head):
// 128 + SIGPIPE, what a shell shows for a filter that SIGPIPE ended.
inline constexpr int exitClosedPipe = 141;
