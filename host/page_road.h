// The road of one page through the library's code, as every host takes it:
// the host's packed DIB is loaded as the library loads a host's block (lent,
// not copied), its type is checked before anything is copied, a working copy
// is made (on the block itself when the host hands it over), the operations
// run on it and the result is handed out as a packed DIB. The hosts only word
// the outcome: the CLI as exit codes and lines on standard error, Python as
// exceptions.
#pragma once

#include <string>
#include <vector>

#include "api/page_status.h"
#include "api/run_report.h"
#include "lumivo.h"
#include "platform/win32.h"

class DibImage;
struct OperationEntry;

// What the library does to the page.
struct PageRequest {
    enum Kind {
        Correct,    // the entry point Lumivo: the saved selection
        Sharpen,    // the entry point LumivoUnsharpMask
        Dialog,     // the entry point Lumivo with its dialog
        Operations, // the pipeline on ids, without the settings file
        Apply,      // one operation of the table with its argument
    } kind = Correct;
    std::vector<int> ids;                      // Operations
    const OperationEntry* operation = nullptr; // Apply
    double argument = 0;                       // Apply: degrees, amount
    long margin = -1;     // trim (Apply, or in Operations): pixels of paper kept; -1 all
    DeskewOptions deskew; // deskew (Apply, or in Operations): its method and least confidence
    HostProgressProc progress = nullptr;
};

// A page's outcome is a PageStatus (api/page_status.h): Done and Declined
// hold the page in result, every other status has its reason in error.

struct PageOutcome {
    PageStatus status = PageStatus::NoResult;
    HGLOBAL result = nullptr; // Done and Declined: a new block, the caller's
    std::string error;        // the reason of every other status, in the library's words
    // Operations: the skew angle of the page's borders as the library last
    // measured it (by Crop's edge tracing or Deskew's measurement; 0 when
    // nothing was measured), NaN when the list measures nothing.
    double skew = 0;
    // Operations and Apply: what each operation did (host/page_report.h says
    // it in words).
    RunReport report;
};

// Whose the page's block is while the library works on it.
enum class PageBlock {
    Lent,       // the caller's throughout: read, never written
    HandedOver, // given up by the caller: worked on in place where the library
                // can (no working copy beside it), and freed or handed out as
                // the result on every path; the caller never uses it again
};

// Runs the request on the page. The call's storage failures are cleared first.
// The entry points (Correct, Sharpen, Dialog) read a handed-over block as a
// host's and free it after the call.
PageOutcome RunPage(HGLOBAL dib, const PageRequest& request, PageBlock block = PageBlock::Lent);

// The working copy of a page, made as RunPage makes it, for a host's own
// measurements: the type is checked before the copy is made. Destroys the
// copy and gives the block back on every path.
class WorkingCopy {
public:
    WorkingCopy() = default;
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // Done, or the status and reason the page ends with (Unreadable, Refused,
    // StorageFailed, NoResult). The call's storage failures are cleared first.
    // A handed-over block becomes the copy where it can, and is freed
    // otherwise, on every path.
    PageStatus Make(HGLOBAL dib, std::string& error, PageBlock block = PageBlock::Lent);
    DibImage*& Image() { return work_; }
    // Hands the working image out as a new block (Done), or says why not.
    PageStatus TakeResult(HGLOBAL& result, std::string& error);

private:
    DibImage* work_ = nullptr;
};

// The resolution in pixels per metre that the library hands the page out
// with (its working copy's), found on a one-pixel stand-in rather than a
// copy of the page: Done, or the status and reason the page ends with.
PageStatus HandedOutResolution(HGLOBAL dib, LONG& xppm, LONG& yppm, std::string& error);

// No image from the library's code run here: StorageFailed with the storage's
// reason when a storage failure is recorded, otherwise status and message.
PageStatus NoImage(PageStatus status, const std::string& message, std::string& error);
