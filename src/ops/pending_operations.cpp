// Operations not built yet: each fails and leaves the image as it was.
#include "ops/auto_density.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/descreen.h"
#include "ops/rotate_image.h"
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
int RotateImage(DibImage*&, double, ProgressFunction) {
    return 0;
}
int CropImage(DibImage*&, ProgressFunction) {
    return 0;
}
double MeasureSkew(DibImage*) {
    return 0.0;
}
double GetLastSkewAngle() {
    return 0.0;
}
