/*
 * Defines the shared module handle, null until process attach stores it.
 */
#include "module_handle.h"

HINSTANCE g_module = nullptr;
