// The window's start, begun ahead: the cache's load and the list's rows, put
// in order, on a thread of their own from the moment the window system has its
// display, while the rest of its start and the dialog's making go on on the
// main thread. The window takes what was loaded where it would have loaded the
// cache itself, so what it shows, and every box and its place, are those of a
// load made there and then.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/list_rows.h"

class CMapWordToOb;

// Begins loading the cache file of the current directory, and making the
// list's rows from its table, on a thread of its own. Nothing happens while an
// earlier beginning has not been taken (loadCacheAtStart), nor for a cache
// file named msgscout.jnk that is missing or smaller than nSmallestFile bytes:
// a small table loads in well under a millisecond, less than a thread costs.
// Nothing is shown from the thread: what the load gives, its failure
// included, waits there.
inline constexpr std::size_t nSmallestFileAhead = 64 * 1024;  // about 3,000 messages
void beginStartAhead(std::size_t nSmallestFile = nSmallestFileAhead);

// For the window's start, in place of loadCache(name): the table, or the
// failure, of the load begun ahead when it read this very file (the same
// current directory, the same name, the file unchanged since, by its identity,
// size and times); otherwise the cache is loaded now. Either way it returns
// or throws as loadCache(name) would. Takes, and so ends, the load begun ahead.
std::unique_ptr<CMapWordToOb> loadCacheAtStart(const std::string& name);

// How many loadCacheAtStart calls took the load begun ahead (the rest loaded
// there and then): for the tests, which must know which way a start went.
int startsTakenAhead();

// The list's rows for table: the not-found row, then each entry's row in the
// table's walk order. Those made ahead, already in the list's order, when
// table is the one loadCacheAtStart just gave from the load begun ahead;
// otherwise made now (listRowsOf).
CListRows listRowsAtStart(const CMapWordToOb& table);
CListRows listRowsOf(const CMapWordToOb& table);

// The window's whole run, as the program starts it: the platform's entry
// point, with the start begun ahead as soon as the window system is up. Its
// exit code.
int lookUpWindowMain(int argc, char** argv);
