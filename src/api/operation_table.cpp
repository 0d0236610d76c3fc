#include "api/operation_table.h"

#include "api/operation_id.h"

const OperationEntry OperationTable[kStockOperationCount] = {
    {OP_AUTO_DENSITY, OP_AUTO_DENSITY},
    {OP_CROP, OP_CROP},
    {OP_DESKEW, OP_DESKEW},
    {OP_DESCREEN, OP_DESCREEN},
};

HWND hSelectedList = nullptr;
HWND hStatusWnd = nullptr;
HWND hAppliedImageWnd = nullptr;
