// The largest page the library takes, as every reader of page files checks
// it before it allocates anything for a page: a packed DIB (header, grey
// table, rows) within the library's limit of one block, 2 GiB.
#pragma once

// The bytes of the packed DIB of a page of width x height pixels, grey
// (channels 1, with its grey table) or colour (3); the largest figure for a
// size that is no page.
unsigned long long DibBytesOfPage(long long width, long long height, int channels);

// Whether the library takes a page of that size: at least one pixel, and a
// packed DIB within kMaxDibBytes.
bool PageFitsLibrary(long long width, long long height, int channels);
