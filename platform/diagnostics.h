// The diagnostic output: lines for the developer, never for the user. Written
// to standard error, and only while TraceEnabled in section [Diagnostics] of
// AFX.INI is nonzero. AFX.INI is looked for in $XDG_CONFIG_HOME, else in
// ~/.config; it is read once, at start, and its absence, or a file that is
// not a plain settings file (see AfxReadIniFile), means 0.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

// Where AFX.INI is looked for, from the environment as it is now.
std::filesystem::path AfxIniPath();

// The bounds of a settings file worth reading: far above any real AFX.INI.
inline constexpr std::size_t nMaxIniBytes = 64 * 1024;
inline constexpr std::size_t nMaxIniLine = 1024;

// The whole text of the settings file at path, or nullopt, which means "no
// setting": it is no regular file (a FIFO, a device, a directory), cannot be
// opened or read, holds more than nMaxIniBytes, or has a line of more than
// nMaxIniLine bytes. Opening never blocks and reading is bounded, so this is
// safe where the program starts, before anything else has run.
std::optional<std::string> AfxReadIniFile(const std::filesystem::path& path);

// The integer under key in [section] of an INI text, or defaultValue when absent.
// Sections and keys ignore case; the value is its leading decimal digits.
int AfxReadIniInt(std::istream& ini, std::string_view section, std::string_view key, int defaultValue);

// The switch as read at start.
bool AfxTraceEnabled();

// One diagnostic line (a line break is added when it has none).
void AfxOutputDebugString(std::string_view line);

// printf-style diagnostic line.
void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define TRACE(...) AfxTrace(__VA_ARGS__)
