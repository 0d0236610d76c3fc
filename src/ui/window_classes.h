// Names of the dialog's private window classes (registered by
// RegisterWindowClasses, api/dialog_link.h).
#pragma once

extern const char kImageWindowClass[];
extern const char kStatusWindowClass[];
