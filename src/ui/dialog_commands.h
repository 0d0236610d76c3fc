// The commands of the correction dialog's buttons.
#pragma once

#include "platform/win32.h"

// Runs the selection on the working image, saves it and ends the dialog with
// 1; a run the user stops ends it with 2 and saves nothing.
void CommandOk(HWND dialog);
// Ends the dialog with 2; nothing is saved or run. While OK runs, stops the run.
void CommandCancel(HWND dialog);
// Toggles Preview (on a click notification only) and renews the preview.
void CommandPreview(WORD notification);
// Moves the stock list's selected operation to the end of the selected list.
void CommandAdd();
// Moves the selected list's selected operation to the end of the stock list.
void CommandRemove();
// Runs the preview of the selection the dialog opened with, if Preview is
// still ticked and the selected list not empty.
void CommandOpeningPreview();
// Destroys the previews and gives the controls their own procedures back: the
// end of every dialog, also of one destroyed with its owner.
void ReleaseDialog();
