#include "page_operations.h"

#include <limits>
#include <new>

#include "api/run_operations.h"
#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/working_copy.h"
#include "image/dib_image.h"
#include "library_call.h"
#include "library_failure.h"
#include "lumivo.h"
#include "pagefiles/dib_source.h"
#include "host/page_job.h"
#include "memory/storage_failure.h"
#include "ops/deskew/skew_measure.h"

namespace {

void IgnoreProgress(LONG) {}

// A page the library gave up on because its storage failed (memory, or the
// temporary files of a large page) ends the call with the storage's reason,
// as the command line ends the file; so does any other failure while one is
// recorded.
void FailWith(FailureKind kind, const std::string& message) {
    std::string reason;
    bool storage = NoImage(kExitNoImage, message, reason) == kExitStorage;
    throw LibraryFailure(storage ? FailureKind::Library : kind, reason);
}

void ThrowIfStorageFailed() {
    if (StorageFailure() != 0)
        FailWith(FailureKind::Library, "");
}

// The page loaded the way the library loads a host's block, and the working
// copy an operation runs on; both go on every path, the block stays.
class WorkingPage {
public:
    explicit WorkingPage(HGLOBAL page) {
        ClearStorageFailure();
        source_ = new (std::nothrow) DibImage;
        if (source_ == nullptr)
            throw LibraryFailure(FailureKind::Library, "not enough memory for the page");
        if (!source_->LoadDib(page)) {
            delete source_;
            source_ = nullptr;
            FailWith(FailureKind::Page, "the library cannot read this bitmap");
        }
        if (!LibraryTakes(source_->Type())) {
            Finish();
            throw LibraryFailure(FailureKind::Page, "Cannot support this image type");
        }
        work = MakeWorkingCopy(source_);
        if (work == nullptr) {
            Finish();
            FailWith(FailureKind::Library, "no working copy could be made");
        }
    }
    ~WorkingPage() { Finish(); }
    WorkingPage(const WorkingPage&) = delete;
    WorkingPage& operator=(const WorkingPage&) = delete;

    // Hands the working image out as a new packed DIB.
    HGLOBAL TakeResult() {
        ThrowIfStorageFailed();
        HGLOBAL result = work->DetachDib();
        if (result == nullptr)
            FailWith(FailureKind::Library, "the result could not be handed out");
        return result;
    }

    DibImage* work = nullptr;

private:
    void Finish() {
        delete work;
        work = nullptr;
        if (source_ != nullptr)
            source_->DetachDib();
        delete source_;
        source_ = nullptr;
    }

    DibImage* source_ = nullptr;
};

// The row of a name the package offers; null for any other name.
const OperationEntry* FindOffered(const std::string& name, bool correctionOnly) {
    const OperationEntry* entry = FindOperationByName(name.c_str());
    if (entry == nullptr || (correctionOnly && entry->use == OperationUse::CommandLine))
        return nullptr;
    return entry;
}

// The result of an entry point, or the library's reason for giving none.
HGLOBAL ResultOrReason(HGLOBAL result) {
    if (result == nullptr) {
        ThrowIfStorageFailed();
        std::string reason = LibraryMessage();
        throw LibraryFailure(reason == "Cannot support this image type" ? FailureKind::Page
                                                                        : FailureKind::Library,
                             reason.empty() ? "the library returned no image" : reason);
    }
    return result;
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

HGLOBAL CorrectPage(HGLOBAL page, const std::vector<int>& ids, double* skew) {
    WorkingPage working(page);
    // Every page starts from the angle the library starts with, so that what
    // it measured is this page's and never an earlier page's.
    LastSkewAngle = 0.0f;
    RunOperationList(&working.work, ids.data(), static_cast<int>(ids.size()));
    if (skew != nullptr) {
        bool measures = false;
        for (int id : ids)
            measures = measures || id == OP_CROP || id == OP_DESKEW;
        *skew = measures ? GetLastSkewAngle() : std::numeric_limits<double>::quiet_NaN();
    }
    return working.TakeResult();
}

HGLOBAL SharpenPage(HGLOBAL page) {
    return ResultOrReason(LumivoUnsharpMask(page, 0, 0, nullptr));
}

bool IsSingleOperation(const std::string& name, bool& takesArgument) {
    const OperationEntry* entry = FindOffered(name, false);
    takesArgument = entry != nullptr && entry->argument != OperationArgument::None;
    return entry != nullptr;
}

HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument, long margin,
                    std::string& note) {
    const OperationEntry* entry = FindOffered(name, false);
    if (entry == nullptr)
        throw LibraryFailure(FailureKind::Argument, "unknown operation '" + name + "'");
    WorkingPage working(page);
    OperationStep step = {IgnoreProgress, false, argument};
    if (margin >= 0)
        step.margin = static_cast<LONG>(margin);
    int done = RunEntry(*entry, working.work, step);
    ThrowIfStorageFailed();
    if (done == 0) {
        std::string reason = LibraryMessage();
        if (entry->operationId != OP_CROP || !reason.empty())
            throw LibraryFailure(FailureKind::NotApplied,
                                 reason.empty()
                                     ? "the operation left the page unchanged (it did not apply)"
                                     : reason);
        note = "nothing to crop (a blank page): handed back unchanged";
    }
    return working.TakeResult();
}

double MeasurePageSkew(HGLOBAL page) {
    WorkingPage working(page);
    return MeasureSkew(working.work);
}
