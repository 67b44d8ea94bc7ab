#include "trace/parallel_annotation.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "trace/annotator.h"

namespace {

// The input is cut into pieces of about this size, each ending at a line end.
constexpr std::size_t nPieceBytes = 256 * 1024;

struct Piece {
    std::string input;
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
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&piece);
        }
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
        NameCache cache;
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(mutex_);
                wanted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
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

    // Two pieces per worker in flight: one being annotated, one waiting.
    std::vector<Piece> ring(2 * threads);
    std::size_t next = 0;    // the piece to fill
    std::size_t oldest = 0;  // the piece to write next
    std::size_t inFlight = 0;
    std::string carry;       // the start of a line whose end was not read yet
    bool inLongLine = false;  // carry's line outgrew a piece: its bytes go in order until its end
    std::string out;
    RunEnd end = RunEnd::inputEnded;
    Pool pool(annotator, threads);

    const auto writeOldest = [&]() {
        Piece& piece = ring[oldest];
        oldest = (oldest + 1) % ring.size();
        --inFlight;
        out.clear();
        if (!piece.wholeLines) {
            annotator.feed(piece.input, out);
            return out.empty() || write(out);
        }
        pool.waitFor(piece);
        if (annotator.mergeNeedsNoCopy(piece.chunk))
            return piece.chunk.out.empty() || write(piece.chunk.out);
        annotator.merge(piece.chunk, out);
        return out.empty() || write(out);
    };

    bool reading = true;
    while (reading || inFlight > 0) {
        if (reading && inFlight < ring.size()) {
            Piece& piece = ring[next];
            // Each piece keeps its buffer from round to round: no allocation,
            // no fresh pages to fault in.
            piece.input.assign(carry);
            carry.clear();
            const std::size_t had = piece.input.size();
            piece.input.resize(had + nPieceBytes);
            const long n = read(piece.input.data() + had, nPieceBytes);
            piece.input.resize(had + static_cast<std::size_t>(n < 0 ? 0 : n));
            if (n <= 0) {
                reading = false;
                end = n < 0 ? RunEnd::readFailed : RunEnd::inputEnded;
            }
            piece.done = false;
            piece.chunk.clear();
            if (inLongLine) {
                // Up to the long line's end in order; what follows starts afresh.
                const std::size_t newline = piece.input.find('\n');
                if (newline != std::string::npos) {
                    carry.assign(piece.input, newline + 1);
                    piece.input.resize(newline + 1);
                    inLongLine = false;
                }
                piece.wholeLines = false;
            } else {
                const std::size_t newline = piece.input.rfind('\n');
                if (newline != std::string::npos) {
                    carry.assign(piece.input, newline + 1);
                    piece.input.resize(newline + 1);
                    piece.wholeLines = true;
                } else if (reading) {
                    piece.wholeLines = false;  // no line end in a whole piece: a long line
                    inLongLine = true;
                } else {
                    piece.wholeLines = true;  // the last line, without an end
                }
            }
            if (piece.input.empty()) {
                if (!reading)
                    continue;
            }
            if (piece.wholeLines)
                pool.submit(piece);
            next = (next + 1) % ring.size();
            ++inFlight;
            continue;
        }
        if (inFlight > 0 && !writeOldest())
            return RunEnd::writeStopped;  // the pool's destructor waits for the pieces in flight
    }
    if (!carry.empty()) {
        out.clear();
        annotator.feed(carry, out);
        if (!out.empty() && !write(out))
            return RunEnd::writeStopped;
    }
    out.clear();
    annotator.finish(out);
    if (!out.empty() && !write(out))
        return RunEnd::writeStopped;
    return end;
}
