#include "page_operations.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "api/operation_id.h"
#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "image/dib_image.h"
#include "library_call.h"
#include "library_failure.h"
#include "lumivo.h"
#include "ops/auto_density.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/descreen.h"
#include "ops/rotate_image.h"
#include "ops/unsharp_mask.h"

namespace {

struct NamedStockOperation {
    const char* name;
    int id;
};

const NamedStockOperation kStockOperations[] = {
    {"autodensity", OP_AUTO_DENSITY},
    {"crop", OP_CROP},
    {"deskew", OP_DESKEW},
    {"descreen", OP_DESCREEN},
};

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
        if (source_->type != IT_RGB24 && source_->type != IT_GRAY256) {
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
// Deskew turned by goes to angle.
void RunOperationIds(const std::vector<int>& ids, DibImage** image, double& angle) {
    bool cropped = false;
    for (int id : ids) {
        if (id == OP_DESKEW) {
            angle = cropped ? GetLastSkewAngle() : MeasureSkew(*image);
            RotateImage(*image, angle, ReportProgress);
        } else {
            DispatchOperation(id, image, cropped);
        }
        if (id == OP_CROP)
            cropped = true;
    }
}

} // namespace

std::vector<int> CorrectionIds(const std::vector<std::string>& names) {
    std::vector<int> ids;
    for (const std::string& name : names) {
        int id = 0;
        for (const NamedStockOperation& op : kStockOperations)
            if (name == op.name)
                id = op.id;
        if (id == 0)
            throw LibraryFailure(FailureKind::Argument,
                                 "unknown operation '" + name +
                                     "' (autodensity, crop, deskew or descreen)");
        ids.push_back(id);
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
    takesArgument = name == "rotate" || name == "unsharp";
    if (takesArgument)
        return true;
    for (const NamedStockOperation& op : kStockOperations)
        if (name == op.name)
            return true;
    return false;
}

HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument) {
    bool takesArgument = false;
    if (!IsSingleOperation(name, takesArgument))
        throw LibraryFailure(FailureKind::Argument, "unknown operation '" + name + "'");
    WorkingPage working(page);
    DibImage*& image = working.work;
    int done = 0;
    if (name == "autodensity")
        done = AutoDensity(image, IgnoreProgress);
    else if (name == "crop")
        done = CropImage(image, IgnoreProgress);
    else if (name == "deskew")
        done = RotateImage(image, MeasureSkew(image), IgnoreProgress);
    else if (name == "descreen")
        done = Descreen(image, IgnoreProgress);
    else if (name == "rotate")
        done = RotateImage(image, argument, IgnoreProgress);
    else
        done = UnsharpMask(image, static_cast<int>(argument), IgnoreProgress, 0);
    if (done == 0) {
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
