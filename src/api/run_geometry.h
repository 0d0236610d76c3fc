// Where a point of the page a run was given lies in the page it made, and
// back, through the geometry its steps report in order: the rectangles Crop
// and Trim Edges kept and the turns of Deskew. The other steps keep every
// pixel where it is.
#pragma once

#include "api/run_report.h"
#include "platform/win32.h"

// The pixel of the run's result that pixel given of its page became. The
// point may lie beyond the result (a pixel a cut took away).
POINT AppliedPoint(const RunReport& report, POINT given);

// The pixel of the run's page that pixel applied of its result came from.
// The point may lie beyond the page (a turn's white corner).
POINT GivenPoint(const RunReport& report, POINT applied);
