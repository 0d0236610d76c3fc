// The two private window classes of the dialog: the thumbnail window and the
// help line. They are registered by the first call and stay registered while
// the library is loaded.
#include "api/entry_points.h"
#include "api/dialog_link.h"
#include "ui/thumbnail_slots.h"
#include "ui/window_classes.h"
#include "ui/window_procs.h"

const char kImageWindowClass[] = "ZephineImageWindowClass";
const char kStatusWindowClass[] = "ZephineStatusWindowClass";

namespace {

bool IsRegistered(const char* name) {
    WNDCLASSA existing;
    return GetClassInfoA(hModuleInstance, name, &existing) != FALSE;
}

bool Register(const char* name, WNDPROC procedure, int extraBytes) {
    WNDCLASSA record = {};
    record.style = CS_DBLCLKS;
    record.lpfnWndProc = procedure;
    record.cbWndExtra = extraBytes;
    record.hInstance = hModuleInstance;
    record.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    record.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    record.lpszClassName = name;
    return RegisterClassA(&record) != 0;
}

} // namespace

int RegisterWindowClasses() {
    // Both classes are registered together, so a known thumbnail class means
    // the help line's is known as well.
    if (IsRegistered(kImageWindowClass))
        return 1;
    if (!Register(kImageWindowClass, ImageWindowProc, kThumbnailExtraBytes))
        return 0;
    if (IsRegistered(kStatusWindowClass))
        return 1;
    return Register(kStatusWindowClass, StatusWindowProc, 0) ? 1 : 0;
}
