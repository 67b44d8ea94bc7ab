// Annotation of a file on several threads: pieces of whole lines are
// annotated side by side and written in input order, with a fixed number of
// pieces in flight, so memory stays bounded whatever the size of the input.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

class Annotator;

// Reads up to size bytes into buffer: the count, 0 at the end, or -1 for an
// error (the caller keeps what went wrong).
using ReadBytes = std::function<long(char* buffer, std::size_t size)>;
// Writes bytes; false when the output can take no more, which ends the run.
using WriteBytes = std::function<bool(std::string_view bytes)>;

enum class RunEnd { inputEnded, readFailed, writeStopped };

// Annotates everything read onto write with threads workers (1: on the calling
// thread alone). The annotator's last line is finished at the input's end.
RunEnd annotateInParallel(Annotator& annotator, const ReadBytes& read, const WriteBytes& write, unsigned threads);
