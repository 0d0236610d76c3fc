#include "page_job.h"

#include <new>

#include "host/page_report.h"
#include "page_outputs.h"
#include "pagefiles/dib_source.h"
#include "temp_directory.h"

// A const at namespace scope is normally private to its file; the extern declaration in
// page_job.h, included above, makes these four visible to the other files.
const int kExitOk = 0;
const int kExitNoImage = 1;
const int kExitUsage = 2;
const int kExitStorage = 3;

int ExitCodeOf(PageStatus status) {
    switch (status) {
    case PageStatus::Done:
    case PageStatus::Declined:
        return kExitOk;
    case PageStatus::Unreadable:
    case PageStatus::NoBlock:
        return kExitUsage;
    case PageStatus::StorageFailed:
        return kExitStorage;
    case PageStatus::Refused:
    case PageStatus::NoResult:
        break;
    }
    return kExitNoImage;
}

namespace {

// ForwardProgress receives nothing but a percentage, so the host's callback has to reach it
// through this variable. RunPageJob sets it for the length of a job.
HostProgressProc currentProgress = nullptr;

// The page on the hosts' road: the entry points for correct, sharpen and
// dialog, the pipeline without the settings file for correct --ops, one
// operation of the table for apply. The page's block is handed over: the
// library works on it in place where it can, and frees it.
int CorrectPage(HGLOBAL dib, const PageWork& work, HGLOBAL& result, JobOutcome& outcome) {
    PageRequest request;
    request.progress = currentProgress;
    request.margin = work.margin;
    request.deskew = work.deskew;
    switch (work.kind) {
    case PageWork::Correct:
        request.kind = work.haveOps ? PageRequest::Operations : PageRequest::Correct;
        request.ids = work.ops;
        break;
    case PageWork::Sharpen:
        request.kind = PageRequest::Sharpen;
        break;
    case PageWork::Dialog:
        request.kind = PageRequest::Dialog;
        break;
    case PageWork::Apply:
        request.kind = PageRequest::Apply;
        request.operation = work.operation;
        request.argument = work.argument;
        break;
    }
    PageOutcome page = RunPage(dib, request, PageBlock::HandedOver);
    result = page.result;
    // Each operation that left the page as it was says why; an operation
    // alone that did wrote the page unchanged.
    std::vector<std::string> declines = DeclineNotes(page.report);
    for (const std::string& note : declines)
        outcome.notes.push_back(page.status == PageStatus::Declined ? note + "; written unchanged"
                                                                    : note);
    if (!page.report.steps.empty() &&
        (page.status == PageStatus::Done || page.status == PageStatus::Declined))
        outcome.details.push_back(DescribeSteps(page.report));
    outcome.error = page.error;
    return ExitCodeOf(page.status);
}

// The file's pages in turn; the outcome's code and error on failure.
void RunPages(const std::string& input, const std::string& output, const PageWork& work,
              const JobOptions& options, void (*pageDone)(void*), void* context,
              JobOutcome& outcome) {
    DibSource source;
    source.SetDpi(options.dpi);
    if (!source.Open(input, outcome.error)) {
        outcome.code = source.MemoryFailed() ? kExitStorage : kExitUsage;
        return;
    }
    // A name with a page number makes a file of each page, each put in place
    // when it is written; any other name one file, in place once whole, opened
    // when its first page is read (which it is written to suit).
    const bool eachPage = NamesEachPage(output);
    SinkOptions sinkOptions = options.sink;
    sinkOptions.documentInfo = source.DocumentInfo();
    DibSink sink;
    bool opened = false;
    auto open = [&]() {
        opened =
            sink.Open(output, sinkOptions, source.FormatName(), outcome.error, source.Nature());
        if (!opened)
            outcome.code = sink.DiskFailed() ? kExitStorage : kExitNoImage;
        return opened;
    };
    const int pages = source.PageCount();
    const std::string name = input == "-" ? "standard input" : input;
    for (int index = 1;; ++index) {
        HGLOBAL dib = nullptr;
        std::string description;
        if (!source.Next(dib, description, outcome.error)) {
            if (!outcome.error.empty()) {
                outcome.code = source.MemoryFailed() ? kExitStorage : kExitUsage;
                return;
            }
            break;
        }
        if (!eachPage && !opened && !open()) {
            GlobalFree(dib);
            return;
        }
        const std::string where = pages > 1 ? name + ": page " + std::to_string(index) : name;
        if (!description.empty())
            outcome.details.push_back(where + ": " + description);
        HGLOBAL result = nullptr;
        size_t notes = outcome.notes.size(), details = outcome.details.size();
        {
            InTempDirectory here;
            outcome.code = CorrectPage(dib, work, result, outcome);
        }
        for (size_t i = notes; i < outcome.notes.size(); ++i)
            outcome.notes[i] = where + ": " + outcome.notes[i];
        for (size_t i = details; i < outcome.details.size(); ++i)
            outcome.details[i] = where + ": " + outcome.details[i];
        if (outcome.code != kExitOk) {
            outcome.error = where + ": " + outcome.error;
            return;
        }
        bool written = false;
        bool diskFailed = false;
        if (eachPage) {
            DibSink pageSink;
            written = pageSink.Open(PageOutputName(output, index), sinkOptions, source.FormatName(),
                                    outcome.error, source.Nature()) &&
                      pageSink.Write(result, outcome.error, source.Nature()) &&
                      pageSink.Commit(outcome.error);
            diskFailed = pageSink.DiskFailed();
        } else {
            written = sink.Write(result, outcome.error, source.Nature());
            diskFailed = sink.DiskFailed();
        }
        GlobalFree(result);
        if (!written) {
            outcome.code = diskFailed ? kExitStorage : kExitNoImage;
            return;
        }
        ++outcome.pages;
        if (pageDone != nullptr)
            pageDone(context);
    }
    if (!eachPage && !opened && !open())
        return;
    if (!eachPage && !sink.Commit(outcome.error))
        outcome.code = sink.DiskFailed() ? kExitStorage : kExitNoImage;
}

} // namespace

JobOutcome RunPageJob(const std::string& input, const std::string& output, const PageWork& work,
                      const JobOptions& options, void (*pageDone)(void*), void* context) {
    JobOutcome outcome;
    currentProgress = options.progress;
    try {
        RunPages(input, output, work, options, pageDone, context, outcome);
    } catch (const std::bad_alloc&) {
        outcome.code = kExitStorage;
        outcome.error =
            (input == "-" ? std::string("standard input") : input) + ": not enough memory";
    }
    currentProgress = nullptr;
    if (outcome.code != kExitOk)
        outcome.pages = 0;
    return outcome;
}
