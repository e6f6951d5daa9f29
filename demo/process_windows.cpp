// Windows: a program started by a double-click has no standard error or output, so a message or
// the help goes into a message box, which waits for the user before the program goes on to end.
// Started from a command prompt with its output redirected, or by another program that reads
// it, the program writes there as on the desktop. Texts are UTF-8 (the manifest makes it the
// process's code page) and go to the box through the wide call, so any file name shows whole.
#include "demo/process.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include <psapi.h>

namespace {

bool leads_somewhere(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// TEXT in a message box captioned nitrate, with ICON; waits until the user closes it.
void message_box(const char *text, UINT icon) {
    static wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 4096) == 0) {
        MessageBoxA(nullptr, text, "nitrate", MB_OK | icon | MB_SETFOREGROUND); // too long
        return;
    }
    MessageBoxW(nullptr, wide, L"nitrate", MB_OK | icon | MB_SETFOREGROUND);
}

} // namespace

void process_message(const char *what) {
    if (leads_somewhere(STD_ERROR_HANDLE)) {
        std::fprintf(stderr, "nitrate: %s\n", what);
        std::fflush(stderr);
        return;
    }
    message_box(what, MB_ICONERROR);
}

bool process_show_text(const char *text) {
    if (leads_somewhere(STD_OUTPUT_HANDLE)) {
        std::fputs(text, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    message_box(text, MB_ICONINFORMATION);
    return true;
}

bool process_is_help(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "/?") == 0;
}

long process_peak_memory_kb() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}
