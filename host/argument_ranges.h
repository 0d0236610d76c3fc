// The range of every number a host takes from its user: the operations'
// arguments (rotate's degrees, unsharp's amount, trim's margin) and the
// options around them (the resolution, the JPEG quality, the threads of a
// page, the pages at once). Declared once here; the CLI's parser, its
// --help, manual page and completion, and the Python package all read it.
#pragma once

#include <string>

struct ArgumentRange {
    const char* name;  // the CLI's option or operation ("dpi", "rotate")
    const char* value; // the value's name in usage texts ("N", "DEG")
    double low;
    double high;
    bool whole; // whole numbers only
};

extern const ArgumentRange kDpiRange;        // dots per inch, as the library's headers hold them
extern const ArgumentRange kQualityRange;    // JPEG quality
extern const ArgumentRange kThreadsRange;    // threads of one page's passes
extern const ArgumentRange kJobsRange;       // pages (worker processes) at once
extern const ArgumentRange kMarginRange;     // Trim Edges' pixels of paper around the ink
extern const ArgumentRange kRotateRange;     // apply rotate=DEG, degrees
extern const ArgumentRange kUnsharpRange;    // apply unsharp=AMOUNT
extern const ArgumentRange kSelectionRange;  // operations a saved selection holds
extern const ArgumentRange kConfidenceRange; // Deskew's least content confidence

// Every range above, for a host that lists them (Python reads them so).
extern const ArgumentRange* const kArgumentRanges[];
extern const int kArgumentRangeCount;

// The range of an operation's argument by its name; null for one that takes none.
const ArgumentRange* OperationArgumentRange(const std::string& operation);

// "1 to 32767": the range as the usage texts say it.
std::string RangeText(const ArgumentRange& range);

// Whether value lies in the range (and is whole where it must be).
bool InRange(const ArgumentRange& range, double value);
