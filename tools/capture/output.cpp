#include "tools/capture/output.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

namespace {

constexpr size_t kFileBuffer = 1 << 20;
const char *const kPartial = ".partial";

bool is_special(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Removes the plain files of a directory and the directory itself; false when it holds
// anything else (a subdirectory), which is left alone.
bool remove_flat_dir(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return errno == ENOENT;
    bool ok = true;
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (unlink((dir + "/" + e->d_name).c_str()) != 0) ok = false;
    }
    closedir(d);
    return rmdir(dir.c_str()) == 0 && ok;
}

std::string errno_line(const std::string &what, const std::string &path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

} // namespace

bool staged_outputs::add_dir(const std::string &final_path, std::string *staging,
                             std::string *error) {
    struct stat st;
    if (stat(final_path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *error = final_path + " exists and is not a folder";
            return false;
        }
        DIR *d = opendir(final_path.c_str());
        int n = 0;
        while (d != nullptr && readdir(d) != nullptr) ++n;
        if (d != nullptr) closedir(d);
        if (n > 2) {
            *error = final_path + " exists and is not empty";
            return false;
        }
    }
    const std::string partial = final_path + kPartial;
    // Left over from a run that was killed: ours to clear.
    if (!remove_flat_dir(partial)) {
        *error = "cannot clear " + partial;
        return false;
    }
    if (mkdir(partial.c_str(), 0777) != 0) {
        *error = errno_line("cannot create", partial, errno);
        return false;
    }
    dir_final_ = final_path;
    dir_staging_ = partial;
    entries_.push_back({partial, final_path, true});
    *staging = partial;
    return true;
}

std::string staged_outputs::add_file(const std::string &final_path) {
    if (!dir_final_.empty() && final_path.compare(0, dir_final_.size() + 1, dir_final_ + "/") == 0)
        return dir_staging_ + final_path.substr(dir_final_.size());
    if (is_special(final_path)) return final_path;
    entries_.push_back({final_path + kPartial, final_path, false});
    return final_path + kPartial;
}

bool staged_outputs::commit(std::string *error) {
    // Files first, the folder last: whatever is visible under its final name is complete.
    for (int pass = 0; pass < 2; ++pass)
        for (const entry &e : entries_) {
            if (e.dir != (pass == 1)) continue;
            if (e.dir) rmdir(e.final_path.c_str()); // an empty folder of that name gives way
            if (rename(e.staging.c_str(), e.final_path.c_str()) != 0) {
                *error = errno_line("cannot rename " + e.staging + " to", e.final_path, errno);
                return false;
            }
        }
    entries_.clear();
    return true;
}

void staged_outputs::abandon() {
    for (const entry &e : entries_) {
        if (e.dir)
            remove_flat_dir(e.staging);
        else
            unlink(e.staging.c_str());
    }
    entries_.clear();
}

output_file::~output_file() {
    if (f_ != nullptr) std::fclose(f_);
}

bool output_file::fail(const char *what, int err) {
    if (error_.empty()) error_ = errno_line(what, name_, err != 0 ? err : EIO);
    return false;
}

bool output_file::open(const std::string &path, const std::string &shown_name) {
    name_ = shown_name;
    f_ = std::fopen(path.c_str(), "wb");
    if (f_ == nullptr) return fail("cannot create", errno);
    std::setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
    struct stat st;
    seekable_ = fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool output_file::write(const void *data, size_t bytes) {
    if (f_ == nullptr || failed()) return false;
    if (bytes != 0 && std::fwrite(data, 1, bytes, f_) != bytes) return fail("cannot write", errno);
    return true;
}

bool output_file::patch(long offset, const void *data, size_t bytes) {
    if (f_ == nullptr || failed()) return false;
    if (std::fflush(f_) != 0) return fail("cannot write", errno);
    if (std::fseek(f_, offset, SEEK_SET) != 0) return fail("cannot seek in", errno);
    if (!write(data, bytes)) return false;
    if (std::fseek(f_, 0, SEEK_END) != 0) return fail("cannot seek in", errno);
    return true;
}

bool output_file::close() {
    if (f_ == nullptr) return !failed();
    errno = 0;
    const bool flushed = std::fflush(f_) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(f_) == 0;
    const int close_errno = errno;
    f_ = nullptr;
    if (!flushed) return fail("cannot write", flush_errno);
    if (!closed) return fail("cannot write", close_errno);
    return !failed();
}

namespace {

constexpr int kWavRate = 44100;
constexpr int kWavChannels = 2;
constexpr int kWavBytesPerFrame = 4;
constexpr size_t kWavHeader = 44;

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void wav_header(uint8_t *h, uint32_t data_bytes, bool known) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, known ? data_bytes + 36 : 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, kWavChannels);
    put32(h + 24, kWavRate);
    put32(h + 28, kWavRate * kWavBytesPerFrame);
    put16(h + 32, kWavBytesPerFrame);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, known ? data_bytes : 0xFFFFFFFFu);
}

} // namespace

bool wav_writer::open(const std::string &path, const std::string &shown_name) {
    if (!file_.open(path, shown_name)) return false;
    uint8_t h[kWavHeader];
    wav_header(h, 0, file_.seekable());
    return file_.write(h, sizeof h);
}

bool wav_writer::write(const int16_t *frames, size_t count) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "samples are written in memory order, which must be little-endian");
    frames_ += count;
    return file_.write(frames, count * kWavBytesPerFrame);
}

bool wav_writer::close() {
    if (file_.seekable() && !file_.failed()) {
        uint8_t h[kWavHeader];
        wav_header(h, static_cast<uint32_t>(frames_ * kWavBytesPerFrame), true);
        file_.patch(0, h, sizeof h);
    }
    return file_.close();
}

std::string y4m_header(int width, int height, int fps, bool mono) {
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(fps) + ":1 Ip A1:1 " + (mono ? "Cmono" : "C420jpeg") +
           " XCOLORRANGE=FULL\n";
}

void y4m_frame(const uint8_t *grey, int width, int height, bool mono, std::vector<uint8_t> *out) {
    static const char kFrame[] = "FRAME\n";
    const size_t luma = static_cast<size_t>(width) * height;
    // 4:2:0 chroma planes round odd sides up; 128 is neutral (no colour).
    const size_t chroma = mono ? 0 : static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    out->resize(sizeof kFrame - 1 + luma + 2 * chroma);
    uint8_t *p = out->data();
    std::memcpy(p, kFrame, sizeof kFrame - 1);
    std::memcpy(p + sizeof kFrame - 1, grey, luma);
    std::memset(p + sizeof kFrame - 1 + luma, 128, 2 * chroma);
}

namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void png_no_flush(png_structp) {}

} // namespace

bool png_encode_grey(const uint8_t *pixels, int width, int height, std::vector<uint8_t> *out) {
    out->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_no_flush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
