// Where the library makes the temporary files of large pages. It makes them
// in the current directory; while it works for a command, that is the
// directory chosen for them (--temp-dir, else TMPDIR when it is a directory).
// The command's own files are read before and written after.
#pragma once

#include <string>

// Chooses the directory; false with a message when path is not a directory.
bool ChooseTempDirectory(const std::string& path, std::string& error);

// TMPDIR, when it names a directory, until --temp-dir says otherwise.
void ChooseTempDirectoryFromEnvironment();

// Makes the chosen directory the current one for its lifetime.
class InTempDirectory {
public:
    InTempDirectory();
    ~InTempDirectory();
    InTempDirectory(const InTempDirectory&) = delete;
    InTempDirectory& operator=(const InTempDirectory&) = delete;

private:
    std::string previous_;
};

#ifndef _WIN32
// Removes the library's temporary files of this process (named after its id)
// from the directory they are made in, for a stop signal that ends the
// process in the middle of a page; safe in a signal handler.
void RemoveOwnSwapFiles();
#endif
