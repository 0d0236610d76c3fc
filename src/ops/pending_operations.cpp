// Operations not built yet: each fails and leaves the image as it was.
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"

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
