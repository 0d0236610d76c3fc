// One file through a command: every page of the input read, corrected by the
// library and written to the output, which replaces its target only when all
// its pages are done.
#pragma once

#include <string>
#include <vector>

#include "api/operation_table.h"
#include "host/page_road.h"
#include "pagefiles/dib_sink.h"
#include "lumivo.h"

// What the library does to each page.
struct PageWork {
    enum Kind { Correct, Sharpen, Apply, Dialog } kind = Correct;
    std::vector<int> ops; // correct --ops: these instead of the saved selection
    bool haveOps = false;
    const OperationEntry* operation = nullptr; // apply
    double argument = 0;                       // apply NAME=VALUE
    long margin = -1;                          // trim --margin N; -1: the paper
    DeskewOptions deskew;                      // --deskew-method, --min-confidence
};

struct JobOptions {
    SinkOptions sink;
    double dpi = 0; // 0: the file's own
    HostProgressProc progress = nullptr;
};

struct JobOutcome {
    int code = 0;                     // the exit code of the file: 0 written
    std::string error;                // why not
    std::vector<std::string> notes;   // said on standard error unless quiet
    std::vector<std::string> details; // said only when verbose
    int pages = 0;                    // pages written
};

// Runs the file; pageDone is called after each page that is ready.
JobOutcome RunPageJob(const std::string& input, const std::string& output, const PageWork& work,
                      const JobOptions& options, void (*pageDone)(void* context), void* context);

// The exit codes of a file: written; no image; bad usage or unreadable input;
// no image because memory or the temporary files failed.
extern const int kExitOk, kExitNoImage, kExitUsage, kExitStorage;

// The exit code a page ends the file with.
int ExitCodeOf(PageStatus status);
