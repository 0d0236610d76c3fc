// OK's run of the operations (and a preview's) with the dialog still answering: its progress
// on the help line, and a Cancel that stops the run at the running
// operation's next progress report.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

struct RunReport;

// Runs the selected list on *image as OK does (preview: as a preview run,
// which shows each result in "Applied Image"). While it runs, only Cancel (and
// Escape) of the dialog's controls work. False when the user stopped it
// (Cancel, Escape, WM_QUIT, or the dialog destroyed with its owner). report,
// when given, receives a step for each operation run.
bool RunFromDialog(HWND dialog, DibImage** image, bool preview, RunReport* report = nullptr);

// Cancel while a run goes on: the run stops; true when one went on.
bool StopDialogRun();
