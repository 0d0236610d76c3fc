/*
 * Keeps the counts of a batch and turns them into a bar, printed lines and a closing summary on
 * standard error. Each report of a running, written, failed or skipped file changes the counters
 * and ends in Draw, which works out the whole bar anew from them. Text that needs a line of its
 * own calls ClearLine first, and lineOpen_ tells whether a bar is there to erase. Finish comes
 * last, as a later Draw would put the bar back.
 */
#include "batch_progress.h"

#include <cstdio>

#include <unistd.h>

namespace {

// Rounds to the nearest second before splitting, so 59.6 gives 1:00 and 3725 gives 1:02:05.
std::string Clock(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

BatchProgress::BatchProgress(int totalPages, int totalFiles, int verbosity)
    : totalPages_(totalPages), totalFiles_(totalFiles), verbosity_(verbosity),
      terminal_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - std::chrono::seconds(1)) {
    Draw(true);
}

double BatchProgress::RunningPages() const {
    double sum = 0;
    for (double pages : running_)
        sum += pages;
    return sum;
}

void BatchProgress::ClearLine() {
    if (lineOpen_)
        std::fputs("\r\033[K", stderr);
    lineOpen_ = false;
}

void BatchProgress::Draw(bool force) {
    if (!terminal_ || verbosity_ == 0)
        return;
    auto now = std::chrono::steady_clock::now();
    // Unforced calls are held to ten a second; Say and FileWritten force theirs, because ClearLine
    // may just have erased the bar.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    // Skipped pages leave the work, so a resumed batch is timed by what it really does. With 100
    // pages, 40 skipped and 15 written in 5 s, the fraction is 15/60, 7 of 30 cells are filled,
    // the rate is 3 and 45/3 gives 0:15 left.
    const int work = totalPages_ - skippedPages_;
    double done = donePages_ + RunningPages();
    double fraction = work > 0 ? done / work : 1.0;
    if (fraction > 1)
        fraction = 1;
    const int width = 30;
    int filled = static_cast<int>(fraction * width);
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0.5 ? donePages_ / seconds : 0;
    std::string left = rate > 0 ? Clock((work - done) / rate) + " left" : "";
    char line[160];
    std::snprintf(line, sizeof line, "\r[%s%s] %d/%d pages  %.1f pages/s  %s",
                  std::string(static_cast<size_t>(filled), '#').c_str(),
                  std::string(static_cast<size_t>(width - filled), ' ').c_str(),
                  donePages_ + skippedPages_, totalPages_, rate, left.c_str());
    std::fputs(line, stderr);
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
    lineOpen_ = true;
}

void BatchProgress::SetRunning(int slot, double pages) {
    if (slot >= 0 && slot < kSlots)
        running_[slot] = pages;
    Draw(false);
}

void BatchProgress::Say(const std::string& text) {
    ClearLine();
    std::fprintf(stderr, "lumivo: %s\n", text.c_str());
    Draw(true);
}

void BatchProgress::FileWritten(int slot, const std::string& name, int pages) {
    // The slot goes back to 0 before the whole file is added to donePages_, else its pages would
    // count twice in done.
    SetRunning(slot, 0);
    donePages_ += pages;
    ++writtenFiles_;
    if (verbosity_ >= 2 || (!terminal_ && verbosity_ >= 1)) {
        ClearLine();
        std::fprintf(stderr, "lumivo: [%d/%d] %s\n", writtenFiles_ + failedFiles_ + skippedFiles_,
                     totalFiles_, name.c_str());
    }
    Draw(true);
}

void BatchProgress::FileFailed(int slot, const std::string& message) {
    SetRunning(slot, 0);
    ++failedFiles_;
    // Say does not look at verbosity_, so errors appear even at 0.
    Say(message);
}

void BatchProgress::FileSkipped(const std::string& name, int pages) {
    ++skippedFiles_;
    skippedPages_ += pages;
    if (verbosity_ >= 2)
        Say(name + ": output exists, skipped");
    Draw(false);
}

int BatchProgress::Finish(bool interrupted) {
    ClearLine();
    if (verbosity_ >= 1) {
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr,
                     "lumivo: %s%d of %d files written (%d pages), %d failed, %d skipped, "
                     "in %.1f s\n",
                     interrupted ? "interrupted: " : "", writtenFiles_, totalFiles_, donePages_,
                     failedFiles_, skippedFiles_, seconds);
    }
    std::fflush(stderr);
    return failedFiles_;
}
