// The extra window bytes of a thumbnail window: the image to show, owned by
// the dialog, and the window's own half-size display copy.
#pragma once

#include "platform/win32.h"

// Slot 0: the image the window shows; slot 1: its display copy.
constexpr int kImageSlot = 0;

constexpr int kDisplaySlot = static_cast<int>(sizeof(LONG_PTR));
constexpr int kThumbnailExtraBytes = 2 * static_cast<int>(sizeof(LONG_PTR));
