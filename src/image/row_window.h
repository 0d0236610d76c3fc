// RowWindow: the rows of an image as row pointers, wherever the rows are. While
// the image's content lies in memory a row is a pointer into its block, and
// what is written through it is the image's at once; while it lies in its
// temporary file a row is read into the window's buffer and WriteBack puts it
// there again. An operation written over a window has one road for both
// storage states.
#pragma once

#include "image/dib_image.h"

class RowWindow {
public:
    // Where the rows are is decided here, once: make the window after the
    // last allocation that may move the image's storage to its file, and
    // allocate nothing that may move it while the window is used. buffer
    // holds one row (RowByteCount bytes of a byte-sized depth) and is used
    // only while the rows are not in memory.
    RowWindow(DibImage& image, BYTE* buffer);

    // Whether rows are pointers into memory. Only then may several threads
    // use the window at once, each on rows of its own; from the file the
    // window holds one row at a time.
    bool InMemory() const { return static_cast<bool>(rows_); }

    // Row y (0 = top row, within the image) to read and change: in memory the
    // row where it lies, otherwise the buffer holding what ReadRow gives.
    BYTE* Row(LONG y) {
        if (rows_)
            return rows_.Row(y);
        image_.ReadRow(y, buffer_);
        return buffer_;
    }

    // Puts the row that Row(y) gave, as it now is, back into the image.
    void WriteBack(LONG y) {
        if (!rows_)
            image_.WriteRow(y, buffer_);
    }

private:
    DibImage& image_;
    MemoryRows rows_;
    BYTE* buffer_;
};
