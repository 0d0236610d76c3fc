// The file faults a test asks for, counted down as CFile calls take them.
#include "framework/file_faults.h"

FileFaults& InjectedFileFaults() {
    static FileFaults faults;
    return faults;
}

bool TakeFileFault(int& count) {
    FileFaults& faults = InjectedFileFaults();
    if (faults.beforeEachCall != nullptr)
        faults.beforeEachCall(count);
    if (count <= 0)
        return false;
    --count;
    return true;
}
