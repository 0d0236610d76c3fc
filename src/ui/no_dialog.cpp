// The dialog of a system without windows: there are no classes to register,
// no dialog to drive, and the pipeline never finds a selected list.
#include "api/dialog_link.h"
#include "api/entry_points.h"

int RegisterWindowClasses() {
    return 1;
}

HWND FindDialogOwner() {
    return GetDesktopWindow();
}

INT_PTR ShowCorrectionDialog(HWND owner) {
    return DialogBoxParamA(hModuleInstance, "ZephineDialog", owner, nullptr, 0);
}

LRESULT SelectedItemCount() {
    return 0;
}

const OperationEntry* SelectedItemEntry(LRESULT) {
    return nullptr;
}

void ReadSelectedItemName(LRESULT, char name[kOperationNameBytes]) {
    name[0] = '\0';
}

void ShowOnHelpLine(const char*) {}

void ShowAppliedImage(DibImage*) {}

void WatchDialogRun(LONG) {}
