// The one crossing between the file formats' pages and the library's packed
// DIBs: 8-bit grey with its grey table or 24-bit colour, rows bottom-up.
#pragma once

#include <string>

#include "pagefiles/page.h"
#include "platform/win32.h"

// A new movable global block holding the page as a packed DIB, its resolution
// in whole dots per inch; null with a reason in error.
HGLOBAL DibOfPage(const Page& page, std::string& error);

// The page a packed DIB of 8 or 24 bits holds (an 8-bit DIB whose table is not
// grey becomes colour). False with a reason in error.
bool PageOfDib(HGLOBAL dib, Page& page, std::string& error);
