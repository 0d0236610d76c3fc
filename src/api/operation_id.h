// Operation ids. Each is also the string id of the operation's name; an
// operation of the dialog has its help text at id + 100 (HelpIdOf). The
// others have none there: 205 and 206 are the thumbnails' help texts.
#pragma once

// The help text's string id of an operation the dialog offers.
constexpr int HelpIdOf(int dialogOperationId) {
    return dialogOperationId + 100;
}

enum OperationId : int {
    OP_AUTO_DENSITY = 101,
    OP_CROP = 102,
    OP_DESKEW = 103,
    OP_DESCREEN = 104,
    OP_UNSHARP_MASK = 105,
    // Run by hosts alone or in their lists: never saved in the selection nor
    // offered in the dialog.
    OP_TRIM_EDGES = 106,
};
