// What the command line adds to its answer for a typed number: why an invalid
// one is invalid and what to type instead, and what a valid one left unread.
// Both come from readMessageId, the reading that decides validity, so an
// explanation can never contradict the answer.
#pragma once

#include <string>
#include <string_view>

// The words that follow "Invalid Message Id." for text that parseMessageId turns
// down: the reason, the rule, and, where one fits, the way out (-d for a decimal
// number, -n for a name). One line, no line end; empty for valid text.
std::string invalidEntryReason(std::string_view text, bool decimal);

// For valid text whose number is followed by more than white space: which
// characters were read as the number and which were ignored, and why. One line,
// no line end; empty when nothing that matters was ignored (decimal reads all).
std::string ignoredTextNote(std::string_view text, bool decimal);
