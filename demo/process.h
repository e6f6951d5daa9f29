// What the show program asks of the system it runs on, beside SDL: a way to tell its user that
// something went wrong or to show a text (its help), how a user of this system asks for help,
// and its peak memory for the run's report. demo/process.cpp is the
// desktop's, demo/process_windows.cpp the Windows one.
#pragma once

// Tells the user "nitrate: WHAT". The desktop writes the line to standard error. On Windows,
// where a double-clicked program has no console, a message box shows it (and waits to be
// closed), unless standard error leads somewhere: a console, a file or a pipe.
void process_message(const char *what);

// Shows TEXT (several lines) to the user: on standard output on the desktop; on Windows there
// too when it leads somewhere (a console, a file or a pipe), else in a message box. False when
// the text could not be written whole.
bool process_show_text(const char *text);

// True when ARG asks for the program's help the way this system's users ask: "--help" or "-h",
// and on Windows also "/?".
bool process_is_help(const char *arg);

// The most memory the process has held in its run, in KiB (resident set on the desktop, working
// set on Windows).
long process_peak_memory_kb();
