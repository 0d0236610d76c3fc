// Hover help of the two operation lists: the help text of the item under the
// pointer. Enter in a list moves its selected item to the other list, as Add
// (stock list) or Remove (selected list) does.
#include "api/operation_id.h"
#include "ui/dialog_state.h"
#include "ui/hover_help.h"
#include "ui/list_item_text.h"
#include "ui/resource.h"
#include "ui/window_procs.h"

namespace {

void ItemHelpText(HWND list, POINT position, char* text) {
    LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    LRESULT itemHeight = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    if (itemHeight <= 0 || itemHeight == LB_ERR)
        itemHeight = kOperationItemHeight;
    LRESULT index = top + position.y / itemHeight;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (top == LB_ERR || count == LB_ERR || index >= count)
        return;
    const OperationEntry* entry = ListItemEntry(list, index);
    if (entry == nullptr || entry->helpId == 0)
        return;
    LoadHelpText(static_cast<UINT>(entry->helpId), text);
}

const HoverKind& ListBoxes() {
    static const HoverKind kind = {&Dialog.bListBoxCapture, true, ItemHelpText};
    return kind;
}

bool IsEnter(const MSG* message) {
    return message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_CHAR) &&
           (message->wParam == VK_RETURN || message->wParam == '\r');
}

} // namespace

extern "C" LRESULT CALLBACK MyListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcA(Dialog.pfnOldListBoxProc, window, message, wParam, lParam);
    switch (message) {
    case WM_MOUSEMOVE:
        TrackHover(window, lParam, ListBoxes(), true);
        break;
    case WM_MOUSELEAVE:
        EndHover(window, ListBoxes(), true);
        break;
    case WM_GETDLGCODE:
        // Enter stays in the list instead of pressing the default button.
        if (IsEnter(reinterpret_cast<const MSG*>(lParam)))
            result |= DLGC_WANTMESSAGE;
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            int command = window == Dialog.hStockList ? IDC_ADD : IDC_REMOVE;
            HWND button = GetDlgItem(GetParent(window), command);
            SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        }
        break;
    default:
        break;
    }
    return result;
}
