/*
 * Captures the image's in-memory row access once, at construction.
 */
#include "image/row_window.h"

RowWindow::RowWindow(DibImage& image, BYTE* buffer)
    : image_(image), rows_(image.RowsInMemory()), buffer_(buffer) {}
