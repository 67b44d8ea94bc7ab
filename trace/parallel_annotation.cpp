#include "trace/parallel_annotation.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "trace/annotator.h"

namespace {

// The input is cut into pieces of about this size, each ending at a line end.
constexpr std::size_t nPieceBytes = 256 * 1024;

struct Piece {
    std::string buffer;      // kept at its largest size from round to round
    std::string_view input;  // the piece's bytes, in buffer
    Annotator::Chunk chunk;
    bool wholeLines = true;  // else: bytes of a line longer than a piece, fed in order
    bool done = false;
};

class Pool {
public:
    Pool(const Annotator& annotator, unsigned threads) : annotator_(annotator)
    {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~Pool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_all();
    }

    void submit(Piece& piece)
    {
        bool idle = false;
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&piece);
            idle = idle_ > 0;
        }
        // A wake-up is a system call, and the thread woken may take the
        // reader's processor: only for a worker that waits.
        if (idle)
            wanted_.notify_one();
    }

    void waitFor(const Piece& piece)
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return piece.done; });
    }

private:
    void work()
    {
        // Below the thread that reads and writes, so a worker woken for a
        // piece never takes its processor from it.
        static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5));
        NameCache cache;
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                wanted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                --idle_;
                if (queue_.empty())
                    return;
                piece = queue_.front();
                queue_.pop_front();
            }
            piece->chunk.out.reserve(piece->input.size() * 3 / 2);
            annotator_.annotateWholeLines(piece->input, piece->chunk, cache);
            {
                const std::lock_guard lock(mutex_);
                piece->done = true;
            }
            finished_.notify_all();
        }
    }

    const Annotator& annotator_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::condition_variable finished_;
    std::deque<Piece*> queue_;
    bool stopping_ = false;
    unsigned idle_ = 0;
    std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace

RunEnd annotateInParallel(Annotator& annotator, const ReadBytes& read, const WriteBytes& write, unsigned threads)
{
    if (threads <= 1) {
        std::string buffer(nPieceBytes, '\0');
        std::string out;
        for (;;) {
            const long n = read(buffer.data(), buffer.size());
            if (n < 0)
                return RunEnd::readFailed;
            out.clear();
            if (n == 0)
                annotator.finish(out);
            else
                annotator.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), out);
            if (!out.empty() && !write(out))
                return RunEnd::writeStopped;
            if (n == 0)
                return RunEnd::inputEnded;
        }
    }

    // Two pieces per worker in flight: one being annotated, one waiting. This
    // thread reads them in and hands them out; a writer thread takes them in
    // order and writes them, so reading and writing, the two parts that only
    // one thread can do, go on side by side.
    std::vector<Piece> ring(2 * threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t filled = 0;   // pieces read so far
    std::size_t written = 0;  // pieces written so far
    bool readerDone = false;
    bool writeFailed = false;
    Pool pool(annotator, threads);

    std::jthread writer([&] {
        std::string out;
        for (std::size_t k = 0;; ++k) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return k < filled || readerDone; });
                if (k >= filled)
                    return;
            }
            Piece& piece = ring[k % ring.size()];
            bool ok = true;
            out.clear();
            if (!piece.wholeLines) {
                annotator.feed(piece.input, out);
                ok = out.empty() || write(out);
            } else {
                pool.waitFor(piece);
                if (annotator.mergeNeedsNoCopy(piece.chunk)) {
                    ok = piece.chunk.out.empty() || write(piece.chunk.out);
                } else {
                    annotator.merge(piece.chunk, out);
                    ok = out.empty() || write(out);
                }
            }
            {
                const std::lock_guard lock(mutex);
                ++written;
                writeFailed = !ok;
            }
            changed.notify_all();
            if (!ok)
                return;
        }
    });

    std::string carry;        // the start of a line whose end was not read yet
    bool inLongLine = false;  // carry's line outgrew a piece: its bytes go in order until its end
    RunEnd end = RunEnd::inputEnded;
    bool reading = true;
    while (reading) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return filled - written < ring.size() || writeFailed; });
            if (writeFailed)
                break;
        }
        Piece& piece = ring[filled % ring.size()];
        // Each piece keeps its buffer from round to round: no allocation, no
        // fresh pages to fault in, and no bytes cleared for a read to fill
        // (a resize would clear them on every round).
        const std::size_t had = carry.size();
        if (piece.buffer.size() < had + nPieceBytes)
            piece.buffer.resize(had + nPieceBytes);
        carry.copy(piece.buffer.data(), had);
        carry.clear();
        const long n = read(piece.buffer.data() + had, nPieceBytes);
        piece.input = std::string_view(piece.buffer.data(), had + static_cast<std::size_t>(n < 0 ? 0 : n));
        if (n <= 0) {
            reading = false;
            end = n < 0 ? RunEnd::readFailed : RunEnd::inputEnded;
        }
        piece.done = false;
        piece.chunk.clear();
        if (inLongLine) {
            // Up to the long line's end in order; what follows starts afresh.
            const std::size_t newline = piece.input.find('\n');
            if (newline != std::string_view::npos) {
                carry.assign(piece.input.substr(newline + 1));
                piece.input = piece.input.substr(0, newline + 1);
                inLongLine = false;
            }
            piece.wholeLines = false;
        } else {
            const std::size_t newline = piece.input.rfind('\n');
            if (newline != std::string_view::npos) {
                carry.assign(piece.input.substr(newline + 1));
                piece.input = piece.input.substr(0, newline + 1);
                piece.wholeLines = true;
            } else if (reading) {
                piece.wholeLines = false;  // no line end in a whole piece: a long line
                inLongLine = true;
            } else {
                piece.wholeLines = true;  // the last line, without an end
            }
        }
        if (piece.input.empty())
            continue;
        if (piece.wholeLines)
            pool.submit(piece);
        {
            const std::lock_guard lock(mutex);
            ++filled;
        }
        changed.notify_all();
    }
    {
        const std::lock_guard lock(mutex);
        readerDone = true;
    }
    changed.notify_all();
    writer.join();
    if (writeFailed)
        return RunEnd::writeStopped;  // the pool's destructor waits for the pieces in flight
    std::string out;
    if (!carry.empty())
        annotator.feed(carry, out);
    annotator.finish(out);
    if (!out.empty() && !write(out))
        return RunEnd::writeStopped;
    return end;
}
