// The one exception type of the extension's C++ side. It carries the library's
// own reason and the kind of failure, which picks the Python exception class
// (see errors.py) when it reaches the interpreter.
#pragma once

#include <stdexcept>
#include <string>

enum class FailureKind {
    Argument,   // an unknown operation or a wrong argument
    Page,       // an array the library cannot take (shape, dtype, size, resolution)
    NotApplied, // an operation that left the page as it was
    Library,    // the library produced nothing, or ran out of memory
    Read,       // a file that cannot be read as a page
    Write,      // a page that cannot be written
};

class LibraryFailure : public std::runtime_error {
public:
    LibraryFailure(FailureKind kind, const std::string& reason)
        : std::runtime_error(reason), kind_(kind) {}
    FailureKind Kind() const { return kind_; }

private:
    FailureKind kind_;
};
