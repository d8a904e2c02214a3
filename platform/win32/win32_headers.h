#pragma once
// The Windows headers, included after the core's own: the core names the
// message numbers and key codes itself (app/platform_api.h), and the Windows
// headers define the same names as macros. Every file of this folder
// includes the core's headers first and then this one.
#include "app/platform_api.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
