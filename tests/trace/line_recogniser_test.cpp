// The line recogniser over lines of each trace format, written by us in the
// formats the spies and programs print.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "trace/line_recogniser.h"

namespace {

struct Case {
    const char* line;
    std::optional<unsigned> number;  // nullopt: no message
    TraceFormat format = TraceFormat::programLog;
    std::optional<std::uint64_t> wParam = std::nullopt;
    std::optional<std::uint64_t> lParam = std::nullopt;
    const char* windowClass = "";
    const char* registeredName = "";
};

using enum TraceFormat;

const Case cases[] = {
    // The compatibility layer's message spy.
    {"0009:trace:message:SPY_EnterMessage (0x10052) {Edit} [0401] WM_USER+0001 sent from self wp=00000001 lp=00000005",
     0x0401, compatibilitySpy, 1, 5, "Edit"},
    {"0009:trace:message:SPY_ExitMessage (0x10052) {Edit} [0401] EM_SETSEL returned 00000000", 0x0401,
     compatibilitySpy, std::nullopt, std::nullopt, "Edit"},
    {"0009:trace:message:SPY_DispatchMessage (0x10052) L\"Untitled - Notepad\" [000f] WM_PAINT dispatched  wp=00000000 lp=00000000",
     0x000f, compatibilitySpy, 0, 0},
    {"000b:trace:message:SPY_EnterMessage (0x2003a) {#32770} [c0f1] \"MyAppRefresh\" sent from self wp=00000001 lp=00000000",
     0xc0f1, compatibilitySpy, 1, 0, "#32770", "MyAppRefresh"},
    // 64-bit parameters, and a class named twice: the one before the number counts.
    {"{Static} 0009:trace:message:SPY_EnterMessage (0x10052) {Button} [00f5] BM_CLICK sent from self wp=0000000000000000 lp=ffffffff80000000",
     0x00f5, compatibilitySpy, 0, 0xffffffff80000000u, "Button"},
    // A bracketed number without the spy's words is no message.
    {"[0401] a list item", std::nullopt},
    {"0009:trace:message:SPY_EnterMessage [04011] WM_X sent from self", std::nullopt},
    // A quoted name of a number below the registered range is no name of its own.
    {"[0401] \"Weird\" sent from self wp=00000000 lp=00000000", 0x0401, compatibilitySpy, 0, 0},

    // The spy tool's log.
    {"<00007> 0002029A S message:0x0402 [User-defined:WM_USER+2] wParam:00000000 lParam:0012FA30", 0x0402, spyLog, 0,
     0x0012FA30},
    {"<00009> 0002029A S message:0xC0F1 [Registered:\"MyAppRefresh\"] wParam:00000000 lParam:00000000", 0xc0f1, spyLog,
     0, 0, "", "MyAppRefresh"},
    {"<00010> 0002029A R message:0x0402 [User-defined:WM_USER+2] lResult:00000000", 0x0402, spyLog},
    // A name with a space, or one that breaks off, is not taken.
    {"<00011> 0002029A S message:0xC0F2 [Registered:\"My Msg\"] wParam:00000000 lParam:00000000", 0xc0f2, spyLog, 0, 0},
    {"<00012> 0002029A S message:0xC0F2 [Registered:\"MyMsg", 0xc0f2, spyLog},
    {"message:0x10000 is too large", std::nullopt},

    // Programs' own logging.
    {"uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)", 5, programLog, 0, 0x01E00280},
    {"msg=0x0401 wParam=0x1 lParam=0x0", 0x0401, programLog, 1, 0},
    {"message 0x401", 0x0401},
    {"WndProc: MSG: 0x0010", 0x0010},
    {"uMsg=c0f1 wp=2 lp=3", 0xc0f1, programLog, 2, 3},
    {"OnMessage: WM_TIMER (275) id=1", 0x0113},
    {"OnMessage: WM_TIMER (0x113)", 0x0113},
    // Words after "message" are not numbers, nor is a bare number in prose.
    {"message dispatched to the window", std::nullopt},
    {"message a day keeps the doctor away", std::nullopt},
    {"a bare 0x0401 in prose is left alone", std::nullopt},
    {"SendMsg=5 is not a message context", std::nullopt},
    {"Process (12) exited", std::nullopt},
    {"wm_size (5)", std::nullopt},
    {"", std::nullopt},
};

TEST(LineRecogniser, FindsTheMessageAndItsFieldsInEachFormat)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<RecognisedMessage> found = recogniseLine(c.line);
        ASSERT_EQ(found.has_value(), c.number.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->number, *c.number);
        EXPECT_EQ(found->format, c.format);
        EXPECT_EQ(found->wParam, c.wParam);
        EXPECT_EQ(found->lParam, c.lParam);
        EXPECT_EQ(found->windowClass, c.windowClass);
        EXPECT_EQ(found->registeredName, c.registeredName);
    }
}

TEST(LineRecogniser, DecimalReadsOnlyTheBareNumbersOfProgramsOwnLogging)
{
    EXPECT_EQ(recogniseLine("msg=1025 wParam=10", true)->number, 1025);
    EXPECT_EQ(recogniseLine("msg=1025 wParam=10", true)->wParam, 10u);
    EXPECT_EQ(recogniseLine("msg=1025 wParam=10", false)->number, 0x1025);
    EXPECT_EQ(recogniseLine("msg=0x401", true)->number, 0x0401);
    // The spies print hexadecimal whatever the option says.
    EXPECT_EQ(recogniseLine("<1> 1 S message:0x0402 wParam:00000010 lParam:0", true)->wParam, 0x10u);
    EXPECT_EQ(recogniseLine("[0010] WM_CLOSE sent from self wp=00000010 lp=0", true)->wParam, 0x10u);
}

TEST(LineRecogniser, NumberAtPointsAtTheDigits)
{
    const std::string line = "x msg=0x0401";
    EXPECT_EQ(recogniseLine(line)->numberAt, line.find("0x0401"));
}

}  // namespace
