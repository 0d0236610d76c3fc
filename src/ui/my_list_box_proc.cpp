// Hover help of the two operation lists: the help text of the item under the
// pointer.
#include "api/operation_id.h"
#include "ui/list_item_text.h"
#include "ui/hover_help.h"
#include "ui/window_procs.h"

namespace {

void ItemHelpText(HWND list, POINT position, char* text) {
    LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    // The top index counts the items scrolled out of view, so a pointer within the first visible
    // item's height yields that index itself.
    LRESULT index = top + position.y / kOperationItemHeight;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // Below the last item text stays as TrackHover zeroed it, which blanks the help line.
    if (top == LB_ERR || count == LB_ERR || index >= count)
        return;
    const OperationEntry* entry = ListItemEntry(list, index);
    if (entry == nullptr)
        return;
    LoadHelpText(static_cast<UINT>(entry->stringId + kHelpTextIdOffset), text);
}

} // namespace

extern "C" LRESULT CALLBACK MyListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcA(Dialog.pfnOldListBoxProc, window, message, wParam, lParam);
    if (message == WM_MOUSEMOVE) {
        static const HoverKind kListBoxes = {&Dialog.bListBoxCapture, true, ItemHelpText};
        // Passing true gives the capture back outside the list even while a button is held, unlike
        // in MyButtonProc.
        TrackHover(window, lParam, kListBoxes, true);
    }
    return result;
}
