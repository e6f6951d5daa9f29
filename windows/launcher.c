/* nitratew.exe: the show in a window under a name that a double-click can start. It starts
 * nitrate.exe from its own folder with "-w" and the arguments it was given, hands it its
 * standard handles, waits for it and ends with its exit status. A few kilobytes instead of a
 * second copy of the show. The show runs in a job that ends with this program, so that ending
 * nitratew.exe (from the task manager, or a test's cleanup) ends the show too.
 *
 * Wide calls throughout: the folder may have any name Windows allows. When nitrate.exe cannot
 * be started, a message box says so (this program has no console to write to). */
#include <windows.h>

/* The program's own folder with a backslash at the end, and the length written; 0 when the
 * path does not fit. */
static DWORD own_folder(wchar_t *path, DWORD size) {
    DWORD n = GetModuleFileNameW(NULL, path, size);
    if (n == 0 || n >= size) return 0;
    while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
    path[n] = 0;
    return n;
}

/* The command line after the program's own name, as Windows parses it: a quoted name ends at
 * the next quote, an unquoted one at the first space or tab. */
static const wchar_t *arguments_after_name(const wchar_t *line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

static int fail(const wchar_t *what) {
    MessageBoxW(NULL, what, L"nitrate", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR unused, int show) {
    (void)instance, (void)previous, (void)unused, (void)show;
    static wchar_t exe[32768], line[32768 + 64];
    const DWORD n = own_folder(exe, 32768 - 16);
    if (n == 0) return fail(L"cannot find the folder of nitratew.exe");
    lstrcpyW(exe + n, L"nitrate.exe");

    const wchar_t *rest = arguments_after_name(GetCommandLineW());
    if (lstrlenW(exe) + lstrlenW(rest) + 8 >= (int)(sizeof line / sizeof line[0]))
        return fail(L"the command line is too long");
    lstrcpyW(line, L"\"");
    lstrcatW(line, exe);
    lstrcatW(line, L"\" -w");
    if (*rest) {
        lstrcatW(line, L" ");
        lstrcatW(line, rest);
    }

    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    if (!CreateProcessW(exe, line, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &start, &child))
        return fail(L"cannot start nitrate.exe: it belongs in the folder of nitratew.exe");
    /* Without the job (an older Windows that refuses it) the show still runs, only alone. */
    const HANDLE job = CreateJobObjectW(NULL, NULL);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        ZeroMemory(&limits, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, child.hProcess);
    }
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    return (int)status;
}
