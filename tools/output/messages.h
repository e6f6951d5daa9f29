// The tools' own words on their standard streams: every message one line, whatever text the
// user gave it (a file name with a newline or an escape sequence, a key file's contents), and a
// failed write to standard output reported like any other failed write.
#pragma once

#include <string>

// `text` with every control character (below 32, and 127) written as \xNN, so that a name or
// a key file's text can neither break a message into two lines nor drive the terminal.
std::string printable_text(const std::string &text);

// Prints "PROGRAM: LINE\n" on standard error, LINE made printable.
void tool_message(const char *program, const std::string &line);

// Makes sure descriptors 0, 1 and 2 are open before any file is: a closed one is taken by
// /dev/null opened for reading, so that a write to it fails instead of landing in an output
// file that would get its number.
void guard_standard_descriptors();

// Flushes standard output; false with one line said when what was printed could not be
// written (a full disk, a closed descriptor). `status` is the run's exit status so far; the
// status to exit with is returned.
int finish_standard_output(const char *program, int status);

// A tool's whole run around its body: the standard descriptors guarded first, running out of
// memory said in one line (what was staged is removed as the run unwinds), and standard
// output flushed and checked at the end. Returns the status to exit with.
int tool_main(const char *program, int (*run)(int argc, char **argv), int argc, char **argv);
