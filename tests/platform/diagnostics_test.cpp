/*
 * Covers the settings file and the trace output it can switch on. AfxIniPath builds the path from
 * the environment, AfxReadIniFile returns the file's whole text or nothing, and AfxReadIniInt
 * picks one integer out of a stream of such text. The trace test collects what reaches the handler
 * with the switch off and on. Environment, switch and handler belong to the whole process, so the
 * tests that change them put the earlier values back.
 */
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/hooks.h"

TEST(Diagnostics, ReadsTheIntegerOfTheSectionAndKey)
{
    struct Case {
        const char* ini;
        int expected;
    };
    const Case cases[] = {
        {"", 0},
        {"[Diagnostics]\nTraceEnabled=1\n", 1},
        {"[diagnostics]\ntraceenabled = 3\n", 3},                       // case ignored, blanks trimmed
        {"  [ Diagnostics ]  \r\n  TraceEnabled=1\r\n", 1},              // CR LF lines
        {"[Other]\nTraceEnabled=1\n[Diagnostics]\nOther=1\n", 0},        // wrong section, wrong key
        {"[Diagnostics]\n;TraceEnabled=1\n", 0},                          // a comment
        {"[Diagnostics]\nTraceEnabled=yes\n", 0},                         // no digits: 0
        {"[Diagnostics]\nTraceEnabled=12abc\n", 12},                      // leading digits
        {"[Diagnostics]\nTraceEnabled=0\nTraceEnabled=1\n", 0},           // the first one counts
    };
    for (const Case& c : cases) {
        std::istringstream ini(c.ini);
        EXPECT_EQ(AfxReadIniInt(ini, "Diagnostics", "TraceEnabled", 0), c.expected) << c.ini;
    }
    // The table passes 0 as the default, which cannot be told from a value read as 0. Here 7 shows
    // that the default itself comes back when the key is missing.
    std::istringstream empty("");
    EXPECT_EQ(AfxReadIniInt(empty, "Diagnostics", "TraceEnabled", 7), 7);
}

TEST(Diagnostics, IniFileIsInTheXdgConfigDirectory)
{
    // Copied into strings because a later setenv may invalidate the pointers that getenv returned.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/etc/xdg-user", 1);
    EXPECT_EQ(AfxIniPath(), "/etc/xdg-user/AFX.INI");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);  // not absolute: ignored, as XDG says
    EXPECT_EQ(AfxIniPath(), "/home/someone/.config/AFX.INI");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AfxIniPath(), "/home/someone/.config/AFX.INI");
    setenv("HOME", oldHome.c_str(), 1);
    // After the changes below it, oldXdg serves only as a flag that the variable was set; the text
    // comes from the copy. If it was not set, the unsetenv above has already restored that state.
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST(Diagnostics, LinesOnlyWhileEnabledEachEndingInALineBreak)
{
    std::string seen;
    const TraceHandler old = AfxSetTraceHandler([&](std::string_view line) { seen += line; });
    const bool wasEnabled = AfxTraceEnabled();
    AfxSetTraceEnabled(false);
    TRACE("hidden %d", 1);
    AfxOutputDebugString("hidden too");
    EXPECT_EQ(seen, "");
    AfxSetTraceEnabled(true);
    TRACE("shown %d of %s", 2, "three");
    AfxOutputDebugString("windows.h: File could not be opened ");
    AfxOutputDebugString("ends already\n");
    // A line without a final line break gets one, and a line that already has one does not get a
    // second.
    EXPECT_EQ(seen, "shown 2 of three\nwindows.h: File could not be opened \nends already\n");
    AfxSetTraceEnabled(wasEnabled);
    // The handler refers to the local string seen, so it must be replaced before this function
    // returns.
    AfxSetTraceHandler(old);
}

TEST(Diagnostics, OnlyAPlainSettingsFileIsRead)
{
    namespace fs = std::filesystem;
    // mkdtemp writes the name it chose over the six X characters, so it needs a writable buffer,
    // and dir can be formed only after the call.
    std::string pattern = (fs::temp_directory_path() / "msgscout-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path ini = dir / "AFX.INI";
    auto write = [&](const std::string& text) { std::ofstream(ini, std::ios::binary) << text; };
    const std::string setting = "[Diagnostics]\nTraceEnabled=1\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool read;
    };
    // Both limits are inclusive. The setting takes 29 bytes, so nMaxIniBytes - 29 line breaks fill
    // the file exactly, and one more gets it refused. A line's length is counted without its line
    // break.
    const Case cases[] = {
        {"a small file", [&] { write(setting); }, true},
        {"exactly the largest size", [&] { write(setting + std::string(nMaxIniBytes - setting.size(), '\n')); }, true},
        {"one byte more", [&] { write(setting + std::string(nMaxIniBytes - setting.size() + 1, '\n')); }, false},
        {"the longest line", [&] { write(setting + std::string(nMaxIniLine, ';') + "\n"); }, true},
        {"a longer line, even the last",
         [&] { write(setting + std::string(nMaxIniLine + 1, ';')); }, false},
        {"missing", [] {}, false},
        {"a directory", [&] { fs::create_directory(ini); }, false},
        {"a FIFO, which must not block", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, false},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", ini); }, false},
        {"a link to a file", [&] {
             std::ofstream(dir / "real.ini", std::ios::binary) << setting;
             // The relative target is resolved from the link's own directory, where real.ini was
             // just written.
             fs::create_symlink("real.ini", ini);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a directory, a FIFO or a link at this path. For a link,
        // remove_all removes the link and not its target.
        fs::remove_all(ini);
        c.make();
        const std::optional<std::string> text = AfxReadIniFile(ini);
        // A refused file gives an empty optional, not an empty text.
        ASSERT_EQ(text.has_value(), c.read);
        if (text) {
            std::istringstream in(*text);
            EXPECT_EQ(AfxReadIniInt(in, "Diagnostics", "TraceEnabled", 0), 1);
        }
    }
    fs::remove_all(dir);
}
