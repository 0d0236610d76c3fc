// Names of the dialog's private window classes (registered by
// RegisterWindowClasses, ui/dialog_entry.h).
#pragma once

extern const char kImageWindowClass[];
extern const char kStatusWindowClass[];
