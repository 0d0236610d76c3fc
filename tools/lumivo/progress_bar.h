// The host's progress callback drawn on standard error: a bar on a terminal,
// plain lines otherwise.
#pragma once

#include <string>
#include <vector>

#include "lumivo.h"

void LUMIVO_CALL DrawProgress(uint32_t reserved, uint32_t range, uint32_t position,
                              const char* name);
// Names the stages of the next run that all report under one name, each
// from 0 again (the sharpening entry point's), until FinishProgress.
void NameProgressStages(const std::vector<std::string>& stages);
// Ends the bar's line, if one was drawn.
void FinishProgress();
