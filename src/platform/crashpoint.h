#pragma once

// Test hook: the crash tests name a point in the environment variable
// PV_CRASH_AT ("name" or "name#n" for its n-th pass) and the process kills
// itself with SIGKILL there, right after the write before it, as a power
// cut or kill -9 would. Without the variable a pass costs one comparison.
void crashPoint(const char *name);
