// The errors the table's file work can raise. Both carry a cause, so a caller can
// tell the user what went wrong, and a readable what().
#pragma once

#include <stdexcept>
#include <string>

// A file could not be read, written, created or renamed.
class CFileException : public std::runtime_error {
public:
    enum {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause, long osError, const std::string& what)
        : std::runtime_error(what), m_cause(cause), m_lOsError(osError) {}

    int m_cause;
    long m_lOsError;  // errno of the failed call, 0 when there was none
};

// An archive stream did not hold, or could not take, what was asked of it.
class CArchiveException : public std::runtime_error {
public:
    enum {
        none = 0,
        generic = 1,  // unreadable for a reason with no cause of its own
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    CArchiveException(int cause, const std::string& what)
        : std::runtime_error(what), m_cause(cause) {}

    int m_cause;
};
