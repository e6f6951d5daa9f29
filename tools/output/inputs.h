// The input files of the offline tools (a module, a key script): regular files only, of a
// bounded size, read whole. A FIFO, a device or a socket could block for ever or never end,
// so they are refused before anything is read, as is a file longer than the bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reads the whole of `path` into *bytes. `noun` names what the file should be ("module
// file"), `bound_words` what the bound is ("any module can have"). False with the reason
// (without the file's name) in *why, such as "is a directory, not a module file".
bool read_input_file(const std::string &path, size_t max_bytes, const char *noun,
                     const char *bound_words, std::vector<unsigned char> *bytes, std::string *why);
