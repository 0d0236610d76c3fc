// One progress display for a whole batch on standard error: on a terminal a
// bar with pages done, pages per second and the time left, redrawn in place;
// otherwise one plain line per finished file.
#pragma once

#include <chrono>
#include <string>

class BatchProgress {
public:
    // verbosity: 0 errors only, 1 the bar and the summary, 2 also every file.
    BatchProgress(int totalPages, int totalFiles, int verbosity);

    // Part of a page of a running file is done (fraction 0 to 1 of its pages).
    void SetRunning(int slot, double pages);
    // A file ended: written, failed or skipped.
    void FileWritten(int slot, const std::string& name, int pages);
    void FileFailed(int slot, const std::string& message);
    void FileSkipped(const std::string& name, int pages);
    // A line of its own above the bar (a note or an error).
    void Say(const std::string& line);
    // Clears the bar and prints the summary; returns the number of failed files.
    int Finish(bool interrupted);

    int Failed() const { return failedFiles_; }

private:
    void Draw(bool force);
    void ClearLine();
    double RunningPages() const;

    static const int kSlots = 256;
    int totalPages_, totalFiles_, verbosity_;
    bool terminal_;
    int donePages_ = 0, writtenFiles_ = 0, failedFiles_ = 0, skippedFiles_ = 0;
    int skippedPages_ = 0;
    double running_[kSlots] = {};
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};
