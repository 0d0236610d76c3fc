#include "page_operations.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "image/dib_image.h"
#include "library_call.h"
#include "library_failure.h"
#include "lumivo.h"
#include "ops/deskew/skew_measure.h"

namespace {

void IgnoreProgress(LONG) {}

// The page loaded the way the library loads a host's block, and the working
// copy the operations run on; both go on every path, the block stays.
class WorkingPage {
public:
    explicit WorkingPage(HGLOBAL page) {
        source_ = new (std::nothrow) DibImage;
        if (source_ == nullptr)
            throw LibraryFailure(FailureKind::Library, "not enough memory for the page");
        if (!source_->LoadDib(page)) {
            delete source_;
            throw LibraryFailure(FailureKind::Page, "the library cannot read this bitmap");
        }
        if (source_->Type() != IT_RGB24 && source_->Type() != IT_GRAY256) {
            Finish();
            throw LibraryFailure(FailureKind::Page, "Cannot support this image type");
        }
        work = MakeWorkingCopy(source_);
        if (work == nullptr) {
            Finish();
            throw LibraryFailure(FailureKind::Library, "not enough memory for a working copy");
        }
    }
    ~WorkingPage() { Finish(); }
    WorkingPage(const WorkingPage&) = delete;
    WorkingPage& operator=(const WorkingPage&) = delete;

    // Hands the working image out as a new packed DIB.
    HGLOBAL TakeResult() {
        HGLOBAL result = work->DetachDib();
        if (result == nullptr)
            throw LibraryFailure(FailureKind::Library, "the result could not be handed out");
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

// Runs the stock operations in order as the pipeline runs a saved selection:
// a failed operation leaves the page to the next one as it was. The angle
// Deskew turns by goes to angle: after a crop the one the crop traced, else
// the measurement Deskew itself repeats.
void RunOperationIds(const std::vector<int>& ids, DibImage** image, double& angle) {
    bool cropped = false;
    for (int id : ids) {
        if (id == OP_DESKEW)
            angle = cropped ? GetLastSkewAngle() : MeasureSkew(*image);
        DispatchOperation(id, image, cropped);
        if (id == OP_CROP)
            cropped = true;
    }
}

// The row of a name the package offers; null for any other name.
const OperationEntry* FindOffered(const std::string& name, bool stockOnly) {
    const OperationEntry* entry = FindOperationByName(name.c_str());
    if (entry == nullptr || (stockOnly && entry->use == OperationUse::CommandLine))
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

HGLOBAL CorrectPage(HGLOBAL page, const std::vector<int>& ids, double* angle) {
    WorkingPage working(page);
    double turned = std::numeric_limits<double>::quiet_NaN();
    RunOperationIds(ids, &working.work, turned);
    if (angle != nullptr)
        *angle = turned;
    return working.TakeResult();
}

HGLOBAL SharpenPage(HGLOBAL page) {
    // The entry point refuses other types with a message box; they never get
    // here, since every page the package makes is grey or RGB.
    HGLOBAL result = LumivoUnsharpMask(page, 0, 0, nullptr);
    if (result == nullptr) {
        std::string reason = LibraryMessage();
        throw LibraryFailure(FailureKind::Library,
                             reason.empty() ? "the library returned no image" : reason);
    }
    return result;
}

bool IsSingleOperation(const std::string& name, bool& takesArgument) {
    const OperationEntry* entry = FindOffered(name, false);
    takesArgument = entry != nullptr && entry->argument != OperationArgument::None;
    return entry != nullptr;
}

HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument) {
    const OperationEntry* entry = FindOffered(name, false);
    if (entry == nullptr)
        throw LibraryFailure(FailureKind::Argument, "unknown operation '" + name + "'");
    WorkingPage working(page);
    OperationStep step = {IgnoreProgress, false, argument};
    if (entry->run(working.work, step) == 0) {
        std::string reason = LibraryMessage();
        throw LibraryFailure(
            FailureKind::NotApplied,
            reason.empty() ? "the operation left the page unchanged (it did not apply)" : reason);
    }
    return working.TakeResult();
}

double MeasurePageSkew(HGLOBAL page) {
    WorkingPage working(page);
    return MeasureSkew(working.work);
}
