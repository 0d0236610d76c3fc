// Reads a DIALOG resource (the plain template form, not the extended one).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct TemplateItem {
    DWORD style = 0;
    int id = 0;
    std::string className; // "Button", "Edit", "Static", "ListBox", ... or the name given
    std::string text;
};

struct DialogTemplate {
    bool found = false;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    int pointSize = 0;
    std::string face;
    std::vector<TemplateItem> items;
};

DialogTemplate ReadDialogTemplate(HMODULE module, const char* name);
