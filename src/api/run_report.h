// What the operations of a host's run did to the page, step by step, for the
// hosts that say so (the command line's -v, Python's report): whether each
// applied, the rectangle Crop and Trim Edges kept, what Deskew measured and
// decided.
#pragma once

#include <vector>

#include "ops/deskew/deskew_image.h"
#include "ops/trim_edges.h"
#include "platform/win32.h"

struct StepReport {
    int operationId = 0;
    const char* name = nullptr; // the command line's name of the operation
    // The operation's own result: 1 applied, 0 left the page as it was.
    int applied = 0;
    // The page's size before and after the step.
    LONG givenWidth = 0, givenHeight = 0;
    LONG width = 0, height = 0;
    // Crop and Trim Edges: the rectangle of the page they were given that
    // they kept (inclusive edges); the whole page when they left it.
    bool cut = false;
    RECT kept = {0, 0, 0, 0};
    // Crop and Trim Edges: why they left the page as it was (a static
    // text); null when they cut.
    const char* cutDecline = nullptr;
    // Deskew: what it measured, chose and turned, or why it declined.
    bool deskewed = false;
    DeskewReport deskew;
};

// The settings a host's run takes beyond its list of operations.
struct RunSettings {
    DeskewOptions deskew;
    // Trim Edges keeps this many pixels of paper around the ink; kTrimToPaper
    // keeps the whole paper.
    LONG margin = kTrimToPaper;
};

struct RunReport {
    std::vector<StepReport> steps; // one for each operation run, in order
};
