// Reads from a mapped file that may have become shorter since it was mapped:
// a page past the file's new end cannot be read (the system raises SIGBUS),
// and such a read is turned into a false result rather than the end of the
// process, so the caller can read the same bytes the ordinary way.
#pragma once

#include <functional>

// Runs read on this thread with the mapped pages' read failures caught: false
// when one came (read is then left where it was, so it must hold nothing that
// needs undoing: no object of its own with a destructor, no lock), true when
// read ran to its end. A SIGBUS outside such a read, or on another thread,
// has the effect it had before the first call.
bool readMappedGuarded(const std::function<void()>& read);
