// Writes a generated message trace of about the given size to standard output:
// the three formats the annotator reads (a compatibility layer's message spy,
// a spy tool's log, programs' own logging), mixed with lines that hold no
// message, with registered messages and CR LF lines among them. The same
// size gives the same bytes.
//
//   make_trace MEBIBYTES > trace.log
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The fixed seed makes every run draw the same sequence; a clock or random seed here would end the
// promise of equal bytes for equal sizes.
std::uint64_t state = 0x9E3779B97F4A7C15u;

// Steps a linear congruential generator modulo 2^64, by unsigned wraparound, and returns its top
// 31 bits, since the low bits of such a generator repeat after short periods. Results stay below
// 0x80000000.
std::uint32_t next()
{
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
}

const char* const names[] = {"WM_SIZE", "WM_PAINT", "WM_COMMAND", "WM_KEYDOWN", "WM_MOUSEMOVE", "WM_TIMER",
                             "WM_SETCURSOR", "WM_NCHITTEST", "WM_LBUTTONDOWN", "WM_CHAR"};
// Runs parallel to names: one index picks both, so index 2 gives WM_COMMAND and 0x0111. Both need
// ten entries, the range of pick.
const unsigned numbers[] = {0x0005, 0x000f, 0x0111, 0x0100, 0x0200, 0x0113, 0x0020, 0x0084, 0x0201, 0x0102};
const char* const classes[] = {"Edit", "Button", "ListBox", "SysListView32", "ToolbarWindow32"};
const char* const registered[] = {"MyAppRefresh", "TaskbarCreated", "MSWHEEL_ROLLMSG"};

}  // namespace

int main(int argc, char** argv)
{
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 200;
    // The shift by 20 turns MiB into bytes: 200 becomes 209,715,200. An argument of 0, or one atol
    // can't read, gives a goal of 0 and empty output.
    const std::uint64_t goal = static_cast<std::uint64_t>(mebibytes) << 20;
    std::uint64_t written = 0;
    std::string out;
    char line[512];
    unsigned serial = 0;
    while (written < goal) {
        // Each pass makes the same five draws in this order, whatever the kind, so adding,
        // dropping or moving one changes all the output after it.
        const unsigned kind = next() % 10;
        const unsigned pick = next() % 10;
        const unsigned wp = next() & 0xFFFF;
        const unsigned lp = next();
        const unsigned thread = 9 + next() % 4;
        int n = 0;
        switch (kind) {
        case 0:
        case 1:
            n = std::snprintf(line, sizeof line,
                              "%04x:trace:message:SPY_EnterMessage (0x%x) {%s} [%04x] %s sent from self wp=%08x lp=%08x\n",
                              thread, 0x10052 + pick, classes[pick % 5], numbers[pick], names[pick], wp, lp);
            break;
        case 2:
            n = std::snprintf(line, sizeof line,
                              "%04x:trace:message:SPY_ExitMessage (0x%x) {%s} [%04x] %s returned %08x\n", thread,
                              0x10052 + pick, classes[pick % 5], numbers[pick], names[pick], lp);
            break;
        // The offset is in hex here but decimal in the next case.
        case 3:
            n = std::snprintf(line, sizeof line,
                              "%04x:trace:message:SPY_EnterMessage (0x%x) {%s} [%04x] WM_USER+%04x sent from self wp=%08x lp=%08x\n",
                              thread, 0x10052 + pick, classes[pick % 5], 0x400 + pick, pick, wp, lp);
            break;
        case 4:
            n = std::snprintf(line, sizeof line,
                              "<%05u> %08X S message:0x%04X [User-defined:WM_USER+%u] wParam:%08X lParam:%08X\n",
                              serial++ % 100000, 0x2029A + pick, 0x400 + pick, pick, wp, lp);
            break;
        // One index ties number to name: pick 7 gives 7 % 3 = 1, so 0xC0F1 with TaskbarCreated.
        // The serial is shared with the case above and wraps to 00000 after 99999.
        case 5:
            n = std::snprintf(line, sizeof line,
                              "<%05u> %08X S message:0x%04X [Registered:\"%s\"] wParam:%08X lParam:%08X\r\n",
                              serial++ % 100000, 0x2029A + pick, 0xC0F0 + pick % 3, registered[pick % 3], wp, lp);
            break;
        // The message number is in decimal here, so WM_COMMAND shows as 273.
        case 6:
            n = std::snprintf(line, sizeof line, "uMsg = %s (%u), wParam = %08X (%u), lParam = %08X (%u)\n",
                              names[pick], numbers[pick], wp, wp, lp, lp);
            break;
        case 7:
            n = std::snprintf(line, sizeof line, "msg=0x%04x wParam=0x%x lParam=0x%x\n", numbers[pick], wp, lp);
            break;
        case 8:
            n = std::snprintf(line, sizeof line, "dispatcher: got message 0x%x from queue %u\n", numbers[pick], pick);
            break;
        default:
            n = std::snprintf(line, sizeof line,
                              "%04x:trace:seh:dispatch_exception code=%08x flags=0 addr=%08x, a bare 0x0401 in prose\n",
                              thread, lp, wp);
            break;
        }
        // snprintf returns the length it wanted, which equals the length written only while every
        // line fits the 512 bytes; a longer format needs a larger buffer.
        out.append(line, static_cast<std::size_t>(n));
        written += static_cast<std::uint64_t>(n);
        if (out.size() >= (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes the remainder of less than 1 MiB that never reached the threshold in the loop.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
