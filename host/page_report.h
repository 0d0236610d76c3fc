// A page's report in words, as every host says it: the line of what each
// operation did (the command line's -v) and the notes of the operations that
// left the page as it was (said unless quiet).
#pragma once

#include <string>
#include <vector>

#include "api/run_report.h"

// The names of Deskew's methods ("auto", "border", "content") and of the
// measurement it chose ("border", "content", "none"). False for another name.
bool DeskewMethodNamed(const std::string& name, DeskewMethod& method);
const char* SkewSourceName(SkewSource source);

// The operation's name as the command line knows it ("crop", "deskew", ...).
const char* StepName(const StepReport& step);

// Why the step left the page as it was: Deskew's own reason, "nothing to
// crop" or "nothing to cut" for Crop and Trim Edges, with why in brackets,
// and "it did not apply" for the others.
std::string DeclineReason(const StepReport& step);

// One step in words, for instance "deskew: turned -2.41 by content
// (confidence 0.91; border -2.30, no evidence)" or "crop: kept 640x780 of
// 900x1150 at (12, 8)".
std::string DescribeStep(const StepReport& step);

// The steps in words, joined by "; ".
std::string DescribeSteps(const RunReport& report);

// "NAME left the page as it was: REASON" for each step that did.
std::vector<std::string> DeclineNotes(const RunReport& report);
