// State that the entry points set and the pipeline and the dialog read. It is
// kept apart from the exported functions, so that a program may link the
// library's code beside the module's import library.
#include "api/entry_points.h"

HINSTANCE hModuleInstance = nullptr;
