// The operation pipeline: runs an ordered list of operations on an image, from
// the dialog's selected list or from the settings file.
#pragma once

#include "api/operation_table.h"
#include "image/dib_image.h"

struct RunReport;
struct StepReport;
struct RunSettings;

// img is the address of the image pointer, since Crop and Deskew replace the
// image. FALSE when there is nothing to run, or when storage failed under an
// operation (the run stops there, memory/storage_failure.h; a failure that
// the caller recorded before and has not cleared stops it too); TRUE otherwise,
// whatever the operations' own results: an operation that declines by its
// own rules leaves the image as it was and the next one runs. A run from the
// dialog may also be stopped by the user (FALSE; api/dialog_link.h).
// report, when given to a run from the dialog, receives a step for each
// operation run.
BOOL RunOperations(DibImage** img, BOOL preview, BOOL fromDialog, RunReport* report = nullptr);

// Runs the operations of a host's list in order as a silent replay of the
// saved selection runs them (progress, names, a crop before a deskew), without
// reading or writing the settings file: the replayable ones and those only a
// host's list runs (Trim Edges); any other id runs nothing. FALSE when the
// list is empty, or when storage failed under an operation (the run stops
// there).
BOOL RunOperationList(DibImage** img, const int* ids, int count);
// The same with the host's settings (Deskew's method and least confidence,
// Trim's margin); report, when given, receives a step for each operation run.
BOOL RunOperationList(DibImage** img, const int* ids, int count, const RunSettings& settings,
                      RunReport* report);

// Runs one replayable operation by id with ReportProgress; any other id runs
// nothing and gives 0. cropped: a crop ran earlier in the same run. report,
// when given, receives what the operation did.
int DispatchOperation(int operationId, DibImage** img, bool cropped, StepReport* report = nullptr);
