// The library's operations, one row each: the name the command line knows it
// by, its id (also the string id of its name), its icon, the function that
// runs it and where it is offered. The pipeline, the dialog's lists and the
// command line all read this one table.
#pragma once

#include "image/dib_image.h"
#include "ops/deskew/deskew_image.h"
#include "ops/progress_function.h"
#include "ops/rotation_fill.h"
#include "ops/trim_edges.h"

struct StepReport;

// What one run of an operation receives besides the image.
struct OperationStep {
    ProgressFunction progress;
    // A crop ran earlier in the same run: deskew turns by the angle it traced.
    bool cropped;
    // The value after '=' on the command line (rotate: degrees; unsharp: amount).
    double argument;
    // Trim Edges keeps this many pixels of paper around the ink (--margin);
    // kTrimToPaper keeps the whole paper rectangle.
    LONG margin = kTrimToPaper;
    // How Deskew chooses its angle (the method, the least content confidence).
    DeskewOptions deskew = DeskewOptions();
    // When given, receives what the operation did (api/run_report.h).
    StepReport* report = nullptr;
    // When given, the last turn of the run's page: Deskew records its turn,
    // Crop and Trim Edges their cuts, and Trim Edges tells the turn's fill
    // by it.
    RotationTurn* turn = nullptr;
};

// Runs an operation on the image, which it may replace; 1 when it applied.
// Most operations take only the progress function; the others take the step.
typedef int (*PlainOperation)(DibImage*& image, ProgressFunction progress);
typedef int (*OperationFunction)(DibImage*& image, const OperationStep& step);

enum class OperationUse {
    // In the dialog's stock list; saved in the selection and replayed.
    Dialog,
    // Saved in the selection and replayed, but not offered in the dialog.
    Replayed,
    // In the lists a host runs (the command line's --ops, Python's ops=) and
    // alone; never saved in the selection, replayed from it or offered in
    // the dialog.
    HostList,
    // Only the command line's single-operation command runs it.
    CommandLine,
};

// How the command line reads the value after '=' ("NAME=VALUE").
enum class OperationArgument { None, Real, Whole };

// A list item of the dialog carries the address of its row, so its name, icon,
// help text and id travel with it between the lists.
struct OperationEntry {
    int iconId;
    int operationId;
    int stringId;
    // The string id of its help text, 0 for none. The dialog's operations have
    // theirs at stringId + 100; the other strings from 205 on are the help
    // texts of the dialog's controls, never an operation's.
    int helpId;
    const char* cliName;
    // One of the two is set.
    PlainOperation plain;
    OperationFunction run;
    OperationUse use;
    OperationArgument argument;
};

// An operation's name is loaded or read into buffers of this size.
constexpr int kOperationNameBytes = 256;

extern const OperationEntry OperationTable[];
extern const int kOperationCount;

// Runs the row's operation on image, then shows the message box the
// operation left, if any (framework/message_box.h).
int RunEntry(const OperationEntry& entry, DibImage*& image, const OperationStep& step);

// The row of a replayable operation id (Dialog or Replayed); null for any
// other id, which runs nothing.
const OperationEntry* FindReplayedOperation(int operationId);
// The row of an id a host's list may hold (Dialog, Replayed or HostList);
// null for any other id.
const OperationEntry* FindListedOperation(int operationId);
// The row the command line calls name; null when there is none.
const OperationEntry* FindOperationByName(const char* name);
