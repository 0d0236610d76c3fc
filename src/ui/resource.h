// Resource ids of the module.
#pragma once

#define IDI_AUTO_DENSITY 101
#define IDI_CROP 102
#define IDI_DESKEW 103
#define IDI_DESCREEN 104
