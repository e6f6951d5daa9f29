// Windows: a program started by a double-click has no standard error, so a message goes into a
// message box, which waits for the user before the program goes on to end. Started from a
// command prompt with its error output redirected, or by another program that reads it, the
// program writes the line there as on the desktop.
#include "demo/process.h"

#include <cstdio>

#include <windows.h>

#include <psapi.h>

namespace {

bool standard_error_leads_somewhere() {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

void process_message(const char *what) {
    if (standard_error_leads_somewhere()) {
        std::fprintf(stderr, "nitrate: %s\n", what);
        std::fflush(stderr);
        return;
    }
    MessageBoxA(nullptr, what, "nitrate", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

long process_peak_memory_kb() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}
