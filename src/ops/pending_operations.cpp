// Operations not built yet: each fails and leaves the image as it was.
#include "ops/auto_density.h"
#include "ops/descreen.h"
#include "ops/unsharp_mask.h"

int AutoDensity(DibImage*&, ProgressFunction) {
    return 0;
}
int UnsharpMask(DibImage*&, int, ProgressFunction, int) {
    return 0;
}
int Descreen(DibImage*&, ProgressFunction) {
    return 0;
}
