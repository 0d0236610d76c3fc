// The host's progress callback drawn on standard error: a bar on a terminal,
// plain lines otherwise.
#pragma once

#include "lumivo.h"

void LUMIVO_CALL DrawProgress(uint32_t reserved, uint32_t range, uint32_t position,
                              const char* name);
// Ends the bar's line, if one was drawn.
void FinishProgress();
