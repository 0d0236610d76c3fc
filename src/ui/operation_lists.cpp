// The saved selection is read as a silent run replays it: the count, held to
// the slots the dialog writes, then the id of each slot. Ids that name no
// stock operation, and repeats, which a list of distinct items cannot show,
// are left out.
#include "ui/operation_lists.h"

#include <string>

#include "api/entry_points.h"
#include "api/operation_table.h"
#include "api/settings_file.h"

namespace {

void AddItem(HWND list, const OperationEntry& entry) {
    char name[kOperationNameBytes] = {0};
    LoadStringA(hModuleInstance, static_cast<UINT>(entry.stringId), name, sizeof name);
    LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&entry));
}

const OperationEntry* StockEntry(int operationId) {
    for (int i = 0; i < kOperationCount; ++i)
        if (OperationTable[i].use == OperationUse::Dialog &&
            OperationTable[i].operationId == operationId)
            return &OperationTable[i];
    return nullptr;
}

// The stock operations the saved selection names, in its order, each once.
int SavedStockEntries(const OperationEntry* entries[kMaxSavedOperations]) {
    std::string path = SettingsPath();
    if (path.empty())
        return 0;
    int saved = ReadSavedCount(path.c_str());
    if (saved > kMaxSavedOperations)
        saved = kMaxSavedOperations;
    int count = 0;
    for (int i = 0; i < saved; ++i) {
        const OperationEntry* entry = StockEntry(ReadSavedOperation(path.c_str(), i));
        bool repeated = false;
        for (int k = 0; k < count; ++k)
            repeated = repeated || entries[k] == entry;
        if (entry != nullptr && !repeated)
            entries[count++] = entry;
    }
    return count;
}

bool Holds(const OperationEntry* const* entries, int count, const OperationEntry* entry) {
    for (int i = 0; i < count; ++i)
        if (entries[i] == entry)
            return true;
    return false;
}

} // namespace

void FillOperationLists(HWND stock, HWND selected) {
    const OperationEntry* chosen[kMaxSavedOperations] = {};
    int count = selected != nullptr ? SavedStockEntries(chosen) : 0;
    for (int i = 0; i < count; ++i)
        AddItem(selected, *chosen[i]);
    if (stock != nullptr)
        for (int i = 0; i < kOperationCount; ++i)
            if (OperationTable[i].use == OperationUse::Dialog &&
                !Holds(chosen, count, &OperationTable[i]))
                AddItem(stock, OperationTable[i]);
    // A first item selected, so that Add and Remove work from the keyboard at once.
    for (HWND list : {stock, selected})
        if (list != nullptr && SendMessageA(list, LB_GETCOUNT, 0, 0) > 0)
            SendMessageA(list, LB_SETCURSEL, 0, 0);
}
