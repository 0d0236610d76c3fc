// The library's one value of pi and the degree conversions derived from it.
// Every angle the library measures or turns by goes through these, so that
// both targets compute the same doubles.
#pragma once

constexpr double kPi = 3.141592654;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kPi;
