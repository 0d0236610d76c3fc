// Operation ids. Each is also the string id of the operation's name; id + 100
// is the id of its help text.
#pragma once

// The help text of an operation is string stringId + kHelpTextIdOffset.
constexpr int kHelpTextIdOffset = 100;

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
