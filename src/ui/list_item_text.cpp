// The length-guarded read of a list item's text, shared by the pipeline's
// view of the selected list, the list moves and the item drawing.
#include "ui/list_item_text.h"

void ReadListItemText(HWND list, LRESULT index, char name[kOperationNameBytes]) {
    name[0] = '\0';
    if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) < kOperationNameBytes)
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
}

const OperationEntry* ListItemEntry(HWND list, LRESULT index) {
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0)
        return nullptr;
    return reinterpret_cast<const OperationEntry*>(data);
}
