#include "ops/turn_point.h"

#include <cmath>

#include "ops/rotate_fixed_point.h"

namespace {

RotationSteps StepsOf(const TurnSizes& turn) {
    return RotationSteps(turn.angle, turn.sourceWidth, turn.sourceHeight, turn.turnedWidth,
                         turn.turnedHeight);
}

} // namespace

POINT TurnedPoint(const TurnSizes& turn, POINT source) {
    const RotationSteps steps = StepsOf(turn);
    // A turned pixel at (dx, dy) from the turned centre samples the source
    // at (sw2, sh2) + (cos dx - sin dy, sin dx + cos dy) / 4096; the source
    // column x is sampled exactly at x, the source row y from y to y + 1.
    const double c = steps.cosQ, s = steps.sinQ;
    const double u = static_cast<double>(source.x) - steps.sw2;
    const double v = static_cast<double>(source.y) + 0.5 - steps.sh2;
    const double scale = static_cast<double>(kFixedOne) / (c * c + s * s);
    const double dx = scale * (c * u + s * v);
    const double dy = scale * (c * v - s * u);
    POINT turned = {static_cast<LONG>(std::floor(dx + steps.dw2 + 0.5)),
                    static_cast<LONG>(std::floor(dy + steps.dh2 + 0.5))};
    return turned;
}

POINT UnturnedPoint(const TurnSizes& turn, POINT turned) {
    const RotationSteps steps = StepsOf(turn);
    const long long fx = static_cast<long long>(steps.sw2) * kFixedOne +
                         static_cast<long long>(steps.cosQ) * (turned.x - steps.dw2) -
                         static_cast<long long>(steps.sinQ) * (turned.y - steps.dh2);
    const long long fy = static_cast<long long>(steps.sh2) * kFixedOne +
                         static_cast<long long>(steps.sinQ) * (turned.x - steps.dw2) +
                         static_cast<long long>(steps.cosQ) * (turned.y - steps.dh2);
    // Floor division: positions beyond the picture's top or left are negative.
    auto floorOf = [](long long value) {
        return value >= 0 ? value / kFixedOne : -((-value + kFixedOne - 1) / kFixedOne);
    };
    POINT source = {static_cast<LONG>(floorOf(fx + kFixedHalf)), static_cast<LONG>(floorOf(fy))};
    return source;
}
