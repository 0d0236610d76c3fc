/*
 * Carries a pixel position through a run's reported steps, forward in their order or backward in
 * reverse, each step adding a turn, a shift or nothing.
 */
#include "api/run_geometry.h"

#include "ops/turn_point.h"

namespace {

bool Turned(const StepReport& step) {
    return step.applied != 0 && step.deskewed && step.deskew.turned != 0.0;
}

// Equal edges still count as a cut; only a rectangle with right below left or bottom below top is
// passed over.
bool Cut(const StepReport& step) {
    return step.applied != 0 && step.cut && step.kept.right >= step.kept.left &&
           step.kept.bottom >= step.kept.top;
}

TurnSizes SizesOf(const StepReport& step) {
    TurnSizes sizes = {step.deskew.turned, step.givenWidth, step.givenHeight, step.width,
                       step.height};
    return sizes;
}

} // namespace

POINT AppliedPoint(const RunReport& report, POINT given) {
    POINT point = given;
    for (const StepReport& step : report.steps) {
        if (Turned(step)) {
            point = TurnedPoint(SizesOf(step), point);
        } else if (Cut(step)) {
            // With kept.left 40 and kept.top 25, (100, 60) becomes (60, 35), while (10, 10)
            // becomes (-30, -15), outside the result.
            point.x -= step.kept.left;
            point.y -= step.kept.top;
        }
    }
    return point;
}

POINT GivenPoint(const RunReport& report, POINT applied) {
    POINT point = applied;
    // The last step is undone first, because its coordinates build on those before it.
    for (auto step = report.steps.rbegin(); step != report.steps.rend(); ++step) {
        if (Turned(*step)) {
            point = UnturnedPoint(SizesOf(*step), point);
        } else if (Cut(*step)) {
            point.x += step->kept.left;
            point.y += step->kept.top;
        }
    }
    return point;
}
