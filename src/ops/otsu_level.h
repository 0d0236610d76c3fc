// The grey level that best splits a histogram into a dark class (at or below
// the level) and a light one, by the greatest variance between the classes.
#pragma once

// The level, and in gap (when given) how far apart the classes' mean levels
// lie; -1 when one class would be empty at every level.
int OtsuLevel(const unsigned long (&histogram)[256], double* gap = nullptr);
