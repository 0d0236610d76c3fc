#include "host/page_road.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "image/dib_image.h"
#include "image/image_type.h"
#include "memory/storage_failure.h"
#include "ops/deskew/skew_measure.h"
#include "ops/replacement_image.h"
#include "ops/row_bands.h"
#include "pagefiles/dib_source.h"

namespace {

// The library's storage failures, as its entry points leave them for
// GetLastError and its code records them.
const char* StorageFailureText(DWORD code) {
    switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_DISK_FULL:
        return "no space left for the temporary files";
    case ERROR_WRITE_FAULT:
        return "a temporary file could not be created or written";
    case ERROR_READ_FAULT:
        return "a temporary file could not be read";
    default:
        return "the storage failed";
    }
}

PageStatus StorageFailed(DWORD code, std::string& error) {
    error = std::string("no image: ") + StorageFailureText(code);
    return PageStatus::StorageFailed;
}

// The single operations report percent; the host's callback, the page's
// call's, wants a range. The name is the call's szCurrentOperation.
void ForwardProgress(LONG percent) {
    const CallContext& call = CurrentCall();
    if (call.pfnHostProgress != nullptr)
        call.pfnHostProgress(0, 100, static_cast<uint32_t>(percent < 0 ? 0 : percent),
                             call.szCurrentOperation);
}

// The operation's name from the string table, as a silent run names it; the
// command line's name for one that has none there (rotate).
void NameOperation(const OperationEntry& entry) {
    char* name = CurrentCall().szCurrentOperation;
    name[0] = '\0';
    if (entry.stringId != 0)
        LoadStringA(hModuleInstance, static_cast<UINT>(entry.stringId), name, kOperationNameBytes);
    if (name[0] == '\0') {
        std::strncpy(name, entry.cliName, kOperationNameBytes - 1);
        name[kOperationNameBytes - 1] = '\0';
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
}

// The entry points, called as a host calls them. Their type is checked first
// (a block they cannot read counts as a type they do not take), so that a
// refused page costs no copy.
PageOutcome RunEntryPoint(HGLOBAL dib, const PageRequest& request) {
    PageOutcome outcome;
    ClearStorageFailure();
    if (!LibraryTakes(LibraryTypeOf(dib))) {
        outcome.status =
            NoImage(PageStatus::Refused, "Cannot support this image type", outcome.error);
        return outcome;
    }
    switch (request.kind) {
    case PageRequest::Sharpen:
        outcome.result = LumivoUnsharpMask(dib, 0, 0, request.progress);
        break;
    case PageRequest::Dialog:
        outcome.result = Lumivo(dib, 1, 0, request.progress);
        break;
    default:
        outcome.result = Lumivo(dib, 0, 0, request.progress);
        break;
    }
    const DWORD failure = GetLastError();
    outcome.status = outcome.result != nullptr ? PageStatus::Done : StatusOfWin32Code(failure);
    switch (outcome.status) {
    case PageStatus::Done:
    case PageStatus::Declined:
        break;
    case PageStatus::StorageFailed:
        outcome.status = StorageFailed(failure, outcome.error);
        break;
    case PageStatus::Refused:
        outcome.error = "Cannot support this image type";
        break;
    case PageStatus::Unreadable:
    case PageStatus::NoBlock:
        outcome.error = "the library cannot read this bitmap";
        break;
    case PageStatus::NoResult:
        outcome.error = request.kind == PageRequest::Dialog
                            ? "the dialog was cancelled or could not be opened"
                            : "the library returned no image";
        break;
    }
    return outcome;
}

// The pipeline on a list of ids or one operation of the table, on a working
// copy. An operation that leaves the page as it was (Deskew without evidence,
// Crop or Trim with nothing to cut) declines: the page goes on unchanged, in
// a list as alone.
PageOutcome RunOnWorkingCopy(HGLOBAL dib, const PageRequest& request, PageBlock block) {
    PageOutcome outcome;
    WorkingCopy copy;
    outcome.status = copy.Make(dib, outcome.error, block);
    if (outcome.status != PageStatus::Done)
        return outcome;
    int done = 0;
    if (request.kind == PageRequest::Operations) {
        RunSettings settings;
        settings.deskew = request.deskew;
        if (request.margin >= 0)
            settings.margin = static_cast<LONG>(request.margin);
        done = RunOperationList(&copy.Image(), request.ids.data(),
                                static_cast<int>(request.ids.size()), settings, &outcome.report);
        bool measures = false;
        for (int id : request.ids)
            measures = measures || id == OP_CROP || id == OP_DESKEW;
        outcome.skew = measures ? GetLastSkewAngle() : std::numeric_limits<double>::quiet_NaN();
    } else {
        NameOperation(*request.operation);
        OperationStep step = {ForwardProgress, false, request.argument};
        if (request.margin >= 0)
            step.margin = static_cast<LONG>(request.margin);
        step.deskew = request.deskew;
        outcome.report.steps.assign(1, StepReport());
        step.report = &outcome.report.steps[0];
        done = RunEntry(*request.operation, copy.Image(), step);
    }
    if (DWORD failure = StorageFailure()) {
        outcome.status = StorageFailed(failure, outcome.error);
        return outcome;
    }
    const bool declined = done == 0 && request.kind == PageRequest::Apply;
    outcome.status = copy.TakeResult(outcome.result, outcome.error);
    if (outcome.status == PageStatus::Done && declined)
        outcome.status = PageStatus::Declined;
    return outcome;
}

} // namespace

PageStatus NoImage(PageStatus status, const std::string& message, std::string& error) {
    if (DWORD failure = StorageFailure())
        return StorageFailed(failure, error);
    error = message;
    return status;
}

WorkingCopy::~WorkingCopy() {
    delete work_;
}

PageStatus WorkingCopy::Make(HGLOBAL dib, std::string& error, PageBlock block) {
    delete work_;
    work_ = nullptr;
    ClearStorageFailure();
    // A handed-over block that does not go to the copy is freed on leaving.
    struct HandedOverBlock {
        HGLOBAL dib;
        ~HandedOverBlock() {
            if (dib != nullptr)
                GlobalFree(dib);
        }
    } handedOver{block == PageBlock::HandedOver ? dib : nullptr};
    DibImage source;
    const PageStatus made = MakeCheckedCopy(
        dib, source, work_, handedOver.dib != nullptr ? CopyPlace::OnTheBlock : CopyPlace::New);
    const bool loaded = made != PageStatus::NoBlock && made != PageStatus::Unreadable;
    // A loaded source left cleared: the block went to the copy.
    if (loaded && source.Header() == nullptr)
        handedOver.dib = nullptr;
    if (loaded)
        source.DetachDib();
    switch (made) {
    case PageStatus::Done:
        return PageStatus::Done;
    case PageStatus::NoBlock:
    case PageStatus::Unreadable:
        return NoImage(PageStatus::Unreadable, "the library cannot read this bitmap", error);
    case PageStatus::Refused:
        error = "Cannot support this image type";
        return PageStatus::Refused;
    default:
        break;
    }
    return NoImage(PageStatus::NoResult, "no working copy could be made", error);
}

PageStatus HandedOutResolution(HGLOBAL dib, LONG& xppm, LONG& yppm, std::string& error) {
    ClearStorageFailure();
    DibImage source;
    if (!source.LoadDib(dib))
        return NoImage(PageStatus::Unreadable, "the library cannot read this bitmap", error);
    PageStatus status = PageStatus::Done;
    DibImage* standIn = nullptr;
    if (!IsCorrectedType(source.Type())) {
        error = "Cannot support this image type";
        status = PageStatus::Refused;
    } else if ((standIn = MakeReplacementImage(&source, 1, 1)) == nullptr) {
        status = NoImage(PageStatus::NoResult, "no working copy could be made", error);
    } else {
        xppm = standIn->Header()->biXPelsPerMeter;
        yppm = standIn->Header()->biYPelsPerMeter;
        delete standIn;
    }
    source.DetachDib();
    return status;
}

PageStatus WorkingCopy::TakeResult(HGLOBAL& result, std::string& error) {
    result = nullptr;
    if (DWORD failure = StorageFailure())
        return StorageFailed(failure, error);
    result = work_ != nullptr ? work_->DetachDib() : nullptr;
    if (result == nullptr)
        return NoImage(PageStatus::NoResult, "the result could not be handed out", error);
    return PageStatus::Done;
}

PageOutcome RunPage(HGLOBAL dib, const PageRequest& request, PageBlock block) {
    // The page's call of the library's code, with the host's progress; an
    // entry point makes a call of its own inside it.
    CallScope call(request.progress);
    if (request.kind == PageRequest::Operations || request.kind == PageRequest::Apply) {
        // The passes of the page's operations share one pool of threads.
        RowBandPool pool;
        return RunOnWorkingCopy(dib, request, block);
    }
    PageOutcome outcome = RunEntryPoint(dib, request);
    if (block == PageBlock::HandedOver)
        GlobalFree(dib);
    return outcome;
}
