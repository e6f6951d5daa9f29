// Command-line helpers shared by the tools and the developer checks.
#pragma once

// A whole decimal number in [lo, hi]: an optional sign, digits, nothing after them. False
// (and *value untouched) for anything else, an empty text or a null pointer.
bool parse_int(const char *text, long lo, long hi, long *value);
// The same into an int; lo and hi must lie within int's range.
bool parse_int(const char *text, long lo, long hi, int *value);
