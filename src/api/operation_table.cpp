// The table of operations and the few lines that adapt each operation to the
// one shape the table calls.
#include "api/operation_table.h"

#include <cstring>

#include "api/operation_id.h"
#include "api/run_report.h"
#include "framework/message_box.h"
#include "ops/auto_density.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/deskew_image.h"
#include "ops/descreen.h"
#include "ops/quarter_turn.h"
#include "ops/rotate_image.h"
#include "ops/unsharp_mask.h"

namespace {

// Operations run from the command line have no id, icon or name string.
constexpr int kNone = 0;

int RunDeskew(DibImage*& image, const OperationStep& step) {
    const LONG width = image->Width(), height = image->Height();
    DeskewReport local;
    DeskewReport& found = step.report != nullptr ? step.report->deskew : local;
    if (step.report != nullptr)
        step.report->deskewed = true;
    int applied = DeskewImage(image, step.cropped, step.progress, step.deskew, &found);
    if (step.turn != nullptr && found.turned != 0.0)
        RecordTurn(*step.turn, found.turned, width, height, image);
    return applied;
}

// A whole number of quarter turns moves the pixels exactly; any other angle
// is the rotation of the text.
int RunRotate(DibImage*& image, const OperationStep& step) {
    int quarters = 0;
    if (step.argument != 0.0 && IsQuarterTurn(step.argument, quarters))
        return QuarterTurn(image, quarters, step.progress);
    return RotateImage(image, step.argument, step.progress);
}

int RunUnsharpMask(DibImage*& image, const OperationStep& step) {
    return UnsharpMask(image, static_cast<int>(step.argument), step.progress, 0);
}

// Crop and Trim Edges tell the rectangle they kept when the step reports,
// and cut the run's turn to it.
void RecordKept(const OperationStep& step, int applied, const RECT& kept) {
    if (step.report != nullptr) {
        step.report->cut = true;
        step.report->kept = kept;
    }
    if (applied != 0 && step.turn != nullptr)
        RecordCut(*step.turn, kept);
}

int RunCrop(DibImage*& image, const OperationStep& step) {
    RECT kept;
    int applied = CropImage(image, step.progress, kept,
                            step.report != nullptr ? &step.report->cutDecline : nullptr);
    RecordKept(step, applied, kept);
    return applied;
}

int RunTrimEdges(DibImage*& image, const OperationStep& step) {
    RECT kept;
    int applied = TrimEdges(image, step.margin, step.progress, &kept, step.turn,
                            step.report != nullptr ? &step.report->cutDecline : nullptr);
    RecordKept(step, applied, kept);
    return applied;
}

} // namespace

// The Dialog rows, in this order, are the dialog's stock list.
// clang-format off
const OperationEntry OperationTable[] = {
    // icon            id               string           help                          CLI name       plain        run             use                         argument
    {OP_AUTO_DENSITY, OP_AUTO_DENSITY, OP_AUTO_DENSITY, HelpIdOf(OP_AUTO_DENSITY), "autodensity", AutoDensity, nullptr,        OperationUse::Dialog,       OperationArgument::None},
    {OP_CROP,         OP_CROP,         OP_CROP,         HelpIdOf(OP_CROP),         "crop",        nullptr,     RunCrop,        OperationUse::Dialog,       OperationArgument::None},
    {OP_DESKEW,       OP_DESKEW,       OP_DESKEW,       HelpIdOf(OP_DESKEW),       "deskew",      nullptr,     RunDeskew,      OperationUse::Dialog,       OperationArgument::None},
    {OP_DESCREEN,     OP_DESCREEN,     OP_DESCREEN,     HelpIdOf(OP_DESCREEN),     "descreen",    Descreen,    nullptr,        OperationUse::Dialog,       OperationArgument::None},
    {kNone,           kNone,           kNone,           kNone,                     "rotate",      nullptr,     RunRotate,      OperationUse::CommandLine,  OperationArgument::Real},
    {kNone,           OP_UNSHARP_MASK, OP_UNSHARP_MASK, kNone,                     "unsharp",     nullptr,     RunUnsharpMask, OperationUse::CommandLine,  OperationArgument::Whole},
    {kNone,           OP_TRIM_EDGES,   OP_TRIM_EDGES,   kNone,                     "trim",        nullptr,     RunTrimEdges,   OperationUse::HostList,     OperationArgument::None},
};
// clang-format on

const int kOperationCount = static_cast<int>(sizeof OperationTable / sizeof OperationTable[0]);

namespace {

int RunReported(const OperationEntry& entry, DibImage*& image, const OperationStep& step) {
    if (step.report == nullptr)
        return entry.plain != nullptr ? entry.plain(image, step.progress) : entry.run(image, step);
    StepReport& report = *step.report;
    report.operationId = entry.operationId;
    report.name = entry.cliName;
    report.givenWidth = image->Width();
    report.givenHeight = image->Height();
    report.applied =
        entry.plain != nullptr ? entry.plain(image, step.progress) : entry.run(image, step);
    report.width = image->Width();
    report.height = image->Height();
    return report.applied;
}

} // namespace

// The message box an operation left is shown here, once it has returned.
int RunEntry(const OperationEntry& entry, DibImage*& image, const OperationStep& step) {
    ForgetPendingMessageBox();
    int applied = RunReported(entry, image, step);
    ShowPendingMessageBox();
    return applied;
}

const OperationEntry* FindReplayedOperation(int operationId) {
    for (const OperationEntry& entry : OperationTable)
        if (entry.operationId == operationId &&
            (entry.use == OperationUse::Dialog || entry.use == OperationUse::Replayed))
            return &entry;
    return nullptr;
}

const OperationEntry* FindListedOperation(int operationId) {
    for (const OperationEntry& entry : OperationTable)
        if (entry.operationId == operationId && entry.use != OperationUse::CommandLine)
            return &entry;
    return nullptr;
}

const OperationEntry* FindOperationByName(const char* name) {
    for (const OperationEntry& entry : OperationTable)
        if (std::strcmp(entry.cliName, name) == 0)
            return &entry;
    return nullptr;
}
