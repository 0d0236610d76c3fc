// What the entry point and the pipeline need of the correction dialog. The
// user interface defines these (src/ui; src/ui/no_dialog.cpp on systems
// without windows), so the library's lower half never includes it.
#pragma once

#include "api/operation_table.h"
#include "image/dib_image.h"
#include "platform/win32.h"

// 1 when both private window classes are available, 0 when a registration failed.
int RegisterWindowClasses();

// The window the correction dialog is modal to: the first top-level window of
// this process whose title holds the host's name; else the calling thread's
// active window, else the foreground window when it is this process's; else
// the desktop window (no owner). A window of another program is never chosen.
HWND FindDialogOwner();

// Runs the correction dialog modally over owner (the desktop window: none).
// 1 when OK ran the selection on the working image; 2 when it ended any other
// way: Cancel, Escape, a Cancel while OK ran, its owner destroyed, or WM_QUIT
// (posted again for the host's own loop); -1 when it could not be made.
INT_PTR ShowCorrectionDialog(HWND owner);

// The items of the dialog's selected list; 0 or LB_ERR when there are none.
LRESULT SelectedItemCount();
// The row that item index of the selected list carries; null on a list error.
const OperationEntry* SelectedItemEntry(LRESULT index);
// The text of item index of the selected list; empty when it does not fit.
void ReadSelectedItemName(LRESULT index, char name[kOperationNameBytes]);

// Puts text on the help line and repaints it at once.
void ShowOnHelpLine(const char* text);
// Shows image in the "Applied Image" thumbnail and repaints it at once.
void ShowAppliedImage(DibImage* image);

// Thrown by WatchDialogRun once the user has stopped the run; the pipeline
// catches it, and the operation that was running leaves its image as it was.
struct DialogRunStopped {};
// Called with every progress report of a run from the dialog: keeps the
// dialog answering (its progress, its Cancel) while the operations run, and
// throws DialogRunStopped when the user has cancelled.
void WatchDialogRun(LONG percent);
