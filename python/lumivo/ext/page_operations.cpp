#include "page_operations.h"

#include "api/operation_table.h"
#include "host/page_report.h"
#include "host/page_road.h"
#include "library_call.h"
#include "library_failure.h"
#include "host/skew_by_method.h"

namespace {

// The exception a page's outcome ends the call with. A page the library
// gave up on because its storage failed (memory, or the temporary files of a
// large page) ends with the storage's reason, as the command line ends the
// file. Where an entry point or a single operation gave up, a message box
// the library showed meanwhile says best why.
[[noreturn]] void Fail(const PageOutcome& outcome) {
    const std::string shown = LibraryMessage();
    switch (outcome.status) {
    case PageStatus::Refused:
    case PageStatus::Unreadable:
    case PageStatus::NoBlock:
        throw LibraryFailure(FailureKind::Page, outcome.error);
    case PageStatus::Declined:
        throw LibraryFailure(FailureKind::NotApplied, shown.empty() ? outcome.error : shown);
    case PageStatus::StorageFailed:
    case PageStatus::NoResult:
    case PageStatus::Done:
        break;
    }
    throw LibraryFailure(FailureKind::Library, outcome.error);
}

// The result of the road, or the exception of its outcome.
HGLOBAL ResultOf(const PageOutcome& outcome) {
    if (outcome.status != PageStatus::Done)
        Fail(outcome);
    return outcome.result;
}

// The row of a name the package offers; null for any other name.
const OperationEntry* FindOffered(const std::string& name, bool correctionOnly) {
    const OperationEntry* entry = FindOperationByName(name.c_str());
    if (entry == nullptr || (correctionOnly && entry->use == OperationUse::CommandLine))
        return nullptr;
    return entry;
}

} // namespace

std::vector<int> CorrectionIds(const std::vector<std::string>& names) {
    std::vector<int> ids;
    for (const std::string& name : names) {
        const OperationEntry* entry = FindOffered(name, true);
        if (entry == nullptr) {
            std::string known;
            for (int k = 0; k < kOperationCount; ++k)
                if (OperationTable[k].use != OperationUse::CommandLine)
                    known += std::string(known.empty() ? "" : ", ") + OperationTable[k].cliName;
            throw LibraryFailure(FailureKind::Argument,
                                 "unknown operation '" + name + "' (" + known + ")");
        }
        ids.push_back(entry->operationId);
    }
    return ids;
}

HGLOBAL CorrectPage(HGLOBAL page, const std::vector<int>& ids, double* skew,
                    const PageSettings& settings) {
    PageRequest request;
    request.kind = PageRequest::Operations;
    request.ids = ids;
    request.deskew = settings.deskew;
    request.margin = settings.margin;
    PageOutcome outcome = RunPage(page, request, settings.block);
    if (skew != nullptr)
        *skew = outcome.skew;
    if (settings.report != nullptr)
        *settings.report = outcome.report;
    return ResultOf(outcome);
}

HGLOBAL SharpenPage(HGLOBAL page, PageBlock block) {
    PageRequest request;
    request.kind = PageRequest::Sharpen;
    PageOutcome outcome = RunPage(page, request, block);
    // A page the entry point refused is Refused, and fails as such; where it
    // gave up otherwise, a message box it showed says best why.
    const std::string shown = LibraryMessage();
    if (outcome.status == PageStatus::NoResult && !shown.empty())
        throw LibraryFailure(FailureKind::Library, shown);
    return ResultOf(outcome);
}

bool IsSingleOperation(const std::string& name, bool& takesArgument) {
    const OperationEntry* entry = FindOffered(name, false);
    takesArgument = entry != nullptr && entry->argument != OperationArgument::None;
    return entry != nullptr;
}

HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument,
                    const PageSettings& settings, std::string& note) {
    const OperationEntry* entry = FindOffered(name, false);
    if (entry == nullptr)
        throw LibraryFailure(FailureKind::Argument, "unknown operation '" + name + "'");
    PageRequest request;
    request.kind = PageRequest::Apply;
    request.operation = entry;
    request.argument = argument;
    request.margin = settings.margin;
    request.deskew = settings.deskew;
    PageOutcome outcome = RunPage(page, request, settings.block);
    if (settings.report != nullptr)
        *settings.report = outcome.report;
    if (outcome.status == PageStatus::Declined) {
        // An operation that showed why it gave up did not just find nothing to do.
        if (!LibraryMessage().empty()) {
            GlobalFree(outcome.result);
            Fail(outcome);
        }
        std::vector<std::string> notes = DeclineNotes(outcome.report);
        note = (notes.empty() ? std::string("the page was left as it was") : notes[0]) +
               "; handed back unchanged";
        return outcome.result;
    }
    return ResultOf(outcome);
}

SkewChoice MeasurePageSkew(HGLOBAL page, const std::string& method, const PageSettings& settings) {
    WorkingCopy copy;
    PageOutcome outcome;
    outcome.status = copy.Make(page, outcome.error);
    if (outcome.status != PageStatus::Done)
        Fail(outcome);
    const SkewChoice choice = MeasureSkewByMethod(copy.Image(), method, settings.deskew);
    outcome.status = NoImage(PageStatus::Done, "", outcome.error);
    if (outcome.status != PageStatus::Done)
        Fail(outcome);
    return choice;
}

void ResolutionOfPage(HGLOBAL page, LONG& xppm, LONG& yppm) {
    PageOutcome outcome;
    outcome.status = HandedOutResolution(page, xppm, yppm, outcome.error);
    if (outcome.status != PageStatus::Done)
        Fail(outcome);
}
