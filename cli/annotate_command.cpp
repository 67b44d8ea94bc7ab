/*
 * Runs the annotate mode from start to exit status. The names file is read first, then the table
 * and, when it can be had, the header index; from these comes the describer that the annotator
 * asks about messages. Each input in turn then goes through annotateInParallel, which pulls bytes
 * with one lambda and hands finished output to the other. All standard output passes through one
 * Output object, whose saved error decides the status when writing stops. An input that cannot be
 * read only raises the status, while a failed write ends the run.
 */
#include "cli/annotate_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/annotation_writers.h"
#include "cli/escape.h"
#include "cli/index_describer.h"
#include "cli/index_source.h"
#include "cli/json_answer.h"
#include "cli/options.h"
#include "cli/table_source.h"
#include "table/cache_file.h"
#include "table/word_map.h"
#include "trace/annotator.h"
#include "trace/parallel_annotation.h"

namespace {

// These values are also ranked: std::max keeps the higher one, so a run without a table still ends
// with 3 when an input is unreadable too.
constexpr int exitUnreadable = 2;
constexpr int exitNoTable = 3;

// A regular file at least this large is annotated on several threads; a pipe
// or a terminal always on one, so each piece read is written at once.
constexpr off_t nParallelFrom = 1024 * 1024;
constexpr unsigned nMaxThreads = 16;

// Standard output, written with write(2) so nothing waits in a buffer.
class Output {
public:
    // Loops until the kernel has taken every byte, since write(2) may accept only part: of 100
    // bytes with 60 taken, the next turn offers the last 40. False means that error() holds the
    // reason.
    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Saved at once, because later calls may change errno before the caller reports
                // it.
                error_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    int error() const { return error_; }

private:
    int error_ = 0;
};

// Returns the file's bytes, or nullopt with the reason in why, which is left alone on success. An
// empty file gives an empty string, not a failure.
std::optional<std::string> readWholeFile(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Taken before close, which may set errno itself.
            why = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each append, so a file of exactly 64 MiB passes and the text never exceeds
        // the limit by more than one buffer.
        if (text.size() > 64 * 1024 * 1024) {
            why = "larger than 64 MiB";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

// The --names file's names, or nullopt after saying on stderr what is wrong.
std::optional<std::vector<UserName>> userNames(const Options& options)
{
    if (!options.namesFile)
        return std::vector<UserName>{};
    std::string why;
    const std::optional<std::string> text = readWholeFile(*options.namesFile, why);
    const std::string name = escapeText(*options.namesFile);
    if (!text) {
        std::cerr << "msgscout: " << name << ": " << why << '\n';
        return std::nullopt;
    }
    UserNamesFile file = readUserNames(*text);
    // Every problem is printed before giving up, so one run shows all the wrong lines; a single
    // one is enough to reject the whole file.
    for (const UserNamesProblem& problem : file.problems)
        std::cerr << "msgscout: " << name << ':' << problem.line << ": " << problem.what << '\n';
    if (!file.problems.empty())
        return std::nullopt;
    // The move is spelled out because a member of a local object is not moved by a plain return.
    return std::move(file.names);
}

// A pipe's buffer of 64 KiB makes its reader and writer take turns every
// 64 KiB; a larger one (the most a user may set without privilege) lets a
// fast writer run on. Where the system refuses, the output is only slower.
void widenPipe(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
        static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, 1024 * 1024));
}

// hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into 1; 64
// cores give 16. A descriptor that fstat refuses is read on one thread.
unsigned threadsFor(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < nParallelFrom)
        return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, nMaxThreads);
}

}  // namespace

int annotateTraces(const Options& options)
{
    // A closed pipe is an EPIPE to handle, not a signal that ends the run
    // before the status is chosen.
    std::signal(SIGPIPE, SIG_IGN);
    widenPipe(STDOUT_FILENO);
    // Done before the table is loaded and before any output, so a wrong names file ends the run
    // with standard output still empty.
    const std::optional<std::vector<UserName>> names = userNames(options);
    if (!names)
        return exitUnreadable;

    CommandLineScanServices services(std::cerr);
    const auto table = tableFromCacheOrHeader(services, std::cerr, cacheFileInCurrentDirectory());
    int status = 0;
    // Declared outside the branch because the annotator uses the describer until the end. The
    // order matters too: sources points into the index's view, and destruction in reverse order
    // removes the describer and sources before the index.
    std::unique_ptr<AnswerIndex> index;
    std::unique_ptr<MessageSources> sources;
    std::optional<MeaningNames> indexNames;
    std::unique_ptr<IndexDescriber> describer;
    Output output;
    // Collects the JSON line about the sources, so that it leaves through Output like the rest and
    // ahead of every annotated line.
    std::ostringstream first;
    if (table) {
        // No header opened by now means that the table came from the cache.
        const bool fromCache = services.lastOpened().empty();
        index = indexFromHeader(services, {options.verbose, options.includedOnly, options.noIndex}, std::cerr);
        sources = std::make_unique<MessageSources>(MessageSources{*table, index ? &index->view() : nullptr,
                                                                  fromCache ? cacheFileInCurrentDirectory()
                                                                            : services.lastOpened(),
                                                                  nullptr});
        if (index)
            indexNames = MeaningNames::fromIndex(index->view());
        describer = std::make_unique<IndexDescriber>(*sources, indexNames ? *indexNames : MeaningNames::builtIn());
        if (options.json) {
            std::vector<std::string> headers;
            if (index)
                headers = index->view().files();
            else if (!fromCache)
                headers = services.headersOpened();  // windows.h, then the headers its scan followed
            JsonAnswer(*sources, fromCache ? TableSource::cache : TableSource::header, headers).writeSourcesLine(first);
        }
    } else {
        // The describer stays null on this path, and the inputs are still copied through.
        std::cerr << "msgscout: no message table, so the lines pass unchanged\n";
        status = exitNoTable;
        if (options.json)
            first << "{\"table\":null,\"headers\":[],\"skipped\":[]}\n";
    }

    const TextLineWriter text;
    const JsonLineWriter json;
    AnnotateSettings settings;
    settings.defaultClass = options.windowClass.value_or(std::string());
    settings.win16 = options.win16;
    settings.decimal = options.decimal;
    // The cast gives both branches the common base type; two different writer classes would not
    // fit one conditional expression.
    Annotator annotator(describer.get(), options.json ? static_cast<const LineWriter&>(json) : text, *names,
                        settings);

    // Replaces whatever status has built up so far. A reader that went away gets its own status
    // and no message.
    const auto stopped = [&]() {
        if (output.error() == EPIPE)
            return exitClosedPipe;
        std::cerr << "msgscout: write error: " << std::strerror(output.error()) << '\n';
        return exitUnreadable;
    };
    if (!first.str().empty() && !output.write(first.str()))
        return stopped();

    std::vector<std::string> inputs = options.operands;
    if (inputs.empty())
        inputs.emplace_back("-");
    // Inputs are handled one after another in operand order, with "-" standing for standard input
    // wherever it appears.
    for (const std::string& input : inputs) {
        const bool standardInput = input == "-";
        const int fd = standardInput ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string shown = standardInput ? std::string("standard input") : escapeText(input);
        if (fd < 0) {
            std::cerr << "msgscout: " << shown << ": " << std::strerror(errno) << '\n';
            status = std::max(status, exitUnreadable);
            continue;
        }
        // Keeps the read's errno past the close below, until the message is printed.
        int readError = 0;
        // Returns the number of bytes read, 0 at the end of input and -1 on failure; an
        // interrupted read is simply tried again.
        const ReadBytes read = [&](char* buffer, std::size_t size) -> long {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, size);
                if (n >= 0)
                    return static_cast<long>(n);
                if (errno != EINTR) {
                    readError = errno;
                    return -1;
                }
            }
        };
        const WriteBytes write = [&](std::string_view bytes) { return output.write(bytes); };
        const RunEnd end = annotateInParallel(annotator, read, write, threadsFor(fd));
        if (!standardInput)
            ::close(fd);
        // Tested after the close so the descriptor is released on this path too. The remaining
        // inputs are not opened.
        if (end == RunEnd::writeStopped)
            return stopped();
        // What was read before the failure has gone through the annotator already; the loop goes
        // on with the next input.
        if (end == RunEnd::readFailed) {
            std::cerr << "msgscout: " << shown << ": " << std::strerror(readError) << '\n';
            status = std::max(status, exitUnreadable);
        }
    }
    return status;
}
