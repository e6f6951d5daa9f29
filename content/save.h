// How the content generator puts a file into its output folder: through the tools' output layer
// (tools/output), staged beside its place and renamed over it once complete, so an interrupted
// or failed run leaves the committed file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes DIR/NAME; false after printing "assetgen: DIR/NAME: why" on standard error.
bool assetgen_save(const std::string &dir, const std::string &name, const void *data, size_t bytes);

inline bool assetgen_save(const std::string &dir, const std::string &name,
                          const std::vector<unsigned char> &bytes) {
    return assetgen_save(dir, name, bytes.data(), bytes.size());
}
