// A safe output file. The new contents go to a temporary file created
// exclusively, under a fresh name, in the target's own directory, and are
// renamed over the target only once complete, so a failure at any point
// leaves the old file as it was. A symbolic link at the path is followed and
// its target replaced; a directory there is an error; a target that is not a
// regular file (a device, a pipe) and standard output ("-") are written
// directly, after the contents are complete, and never unlinked.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the file at path ("-" standard output). With noClobber an
    // existing file is an error. False with "path: reason" in error.
    bool Open(const std::string& path, bool noClobber, std::string& error);

    // Where to write: a seekable stream, read and write.
    FILE* Stream() const { return stream_; }

    // Puts the contents in place. False with "path: reason" in error; the
    // target is then as it was (a device or pipe may hold part of it).
    bool Commit(std::string& error);

    // Drops the contents and removes the temporary file.
    void Discard();

    // The system's error of the first write of the contents that failed (to
    // the temporary file or the target, or putting the file in place; a disk
    // full or failing at Open too), 0 while none did. Errors of the contents'
    // writes are worded by OutputFailure.
    int Failure() const { return failure_; }

private:
    bool CopyToTarget(std::string& error);
    void Reset();

    std::string path_;   // as given, for messages
    std::string target_; // with links resolved
    std::string temp_;   // the temporary file, empty when writing directly
    FILE* stream_ = nullptr;
    int fd_ = -1;         // the descriptor under stream_
    int failure_ = 0;     // see Failure()
    bool direct_ = false; // a device, pipe or standard output
    bool noClobber_ = false;
    int slot_ = -1; // in the list of files removed on a signal
};

// The signals that end a command before its outputs are complete: hang-up,
// interrupt, quit, a broken pipe, termination.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};

// Removes the temporary files of every output still open when one of the
// stop signals arrives, and runs alsoRemove (when given; it must be safe in a
// signal handler), then lets the signal end the process as it would have.
// For programs that leave those signals to their default; signals set to be
// ignored stay ignored.
void RemoveOutputsOnSignals(void (*alsoRemove)() = nullptr);

// Removes the temporary files of every output still open; safe to call from
// a signal handler.
void RemovePendingOutputs();

// Whether path names an existing file that an output would replace (links
// followed; devices and pipes do not count).
bool OutputExists(const std::string& path);
