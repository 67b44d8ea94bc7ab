// Files copied from DOS disks carry upper-case names (WINDOWS.H, MSGSCOUT.JNK);
// on the system they come from, names never differed by case. These find such
// a file under the name the program asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when a and b are the same name but for the case of ASCII letters. Bytes
// of 0x80 and above must be equal: a DOS code page has no case rule we know.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The name of the entry of directory (an empty text is the current directory)
// that is called name: name itself when an entry of exactly that name exists
// (lstat: a dangling link or a directory counts), else the entry whose name
// equals name ignoring case. When several entries differ from name only by
// case, the first in byte order is taken, so the answer never depends on the
// order in which the directory lists them. nullopt when there is none, or the
// directory cannot be read.
std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, std::string_view name);
