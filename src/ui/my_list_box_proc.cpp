// Hover help of the two operation lists: the help text of the item under the
// pointer.
#include "api/operation_table.h"
#include "ui/hover_help.h"
#include "ui/window_procs.h"

namespace {

void ItemHelpText(HWND list, POINT position, char* text) {
    LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    LRESULT index = top + position.y / kOperationItemHeight;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (top == LB_ERR || count == LB_ERR || index >= count)
        return;
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0)
        return;
    const OperationEntry* entry = reinterpret_cast<const OperationEntry*>(data);
    LoadHelpText(static_cast<UINT>(entry->operationId + 100), text);
}

} // namespace

extern "C" LRESULT CALLBACK MyListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcA(Dialog.pfnOldListBoxProc, window, message, wParam, lParam);
    if (message == WM_MOUSEMOVE) {
        static const HoverKind kListBoxes = {&Dialog.bListBoxCapture, true, ItemHelpText};
        TrackHover(window, lParam, kListBoxes, true);
    }
    return result;
}
