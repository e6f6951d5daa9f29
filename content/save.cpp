/*
 * Writes a byte buffer to DIR/NAME through staged_outputs; if any step fails, its error is printed
 * and false returned.
 */
#include "content/save.h"

#include "tools/output/places.h"
#include "tools/output/writers.h"

#include <cstdio>

bool assetgen_save(const std::string &dir, const std::string &name, const void *data,
                   size_t bytes) {
    const std::string path = dir + "/" + name;
    staged_outputs staged;
    std::string write_path, error;
    // Order matters: the write needs write_path from add_file, and commit runs only after a
    // complete write.
    if (!staged.add_file(path, &write_path, &error) ||
        !write_whole_file(write_path, path, data, bytes, &error) || !staged.commit(&error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return false;
    }
    return true;
}
