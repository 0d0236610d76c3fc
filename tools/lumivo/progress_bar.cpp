// The CLI's progress: on a terminal one bar redrawn at every report, in a
// file or pipe one line per operation and per quarter of the run.
#include "progress_bar.h"

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

struct ProgressState {
    std::string name;
    int lastStep = -1;
    bool lineOpen = false;
    // Stages that report under one name, each from 0 again (the sharpening
    // entry point's three), told apart by the position falling back.
    std::vector<std::string> stages;
    size_t stage = 0;
    uint32_t lastPosition = 0;
};

ProgressState state;

constexpr int kBarWidth = 30;
// Plain output writes a line each time the run passes this many per cent.
constexpr unsigned kPercentPerLine = 25;

} // namespace

void LUMIVO_CALL DrawProgress(uint32_t, uint32_t range, uint32_t position, const char* name) {
    if (range == 0)
        return;
    std::string current = name != nullptr ? name : "";
    if (!state.stages.empty()) {
        if (position < state.lastPosition && state.stage + 1 < state.stages.size())
            ++state.stage;
        state.lastPosition = position;
        current = state.stages[state.stage];
    }
    unsigned percent = static_cast<unsigned>((100ull * position) / range);
    if (percent > 100)
        percent = 100;
    bool terminal = isatty(fileno(stderr)) != 0;
    if (terminal) {
        int filled = static_cast<int>(percent * kBarWidth / 100);
        std::fprintf(stderr, "\r%-16.16s [%s%s] %3u%%", current.c_str(),
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), percent);
        std::fflush(stderr);
        state.lineOpen = true;
        return;
    }
    // Plain lines: one when an operation starts and at every quarter of the run.
    int step = static_cast<int>(percent / kPercentPerLine);
    if (current != state.name || step != state.lastStep) {
        std::fprintf(stderr, "%s %u%%\n", current.c_str(), percent);
        state.name = current;
        state.lastStep = step;
    }
}

void NameProgressStages(const std::vector<std::string>& stages) {
    state.stages = stages;
    state.stage = 0;
    state.lastPosition = 0;
}

void FinishProgress() {
    if (state.lineOpen)
        std::fputc('\n', stderr);
    state = ProgressState();
}
