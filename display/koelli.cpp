#include "display/koelli.h"

#include "display/pixels.h"

#include <SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
// The show's icon, 32 x 32 grey, as the content generator writes it for menus (XPM is C).
#include "packaging/icons/nitrate.xpm"
#endif

// GL_UNSIGNED_SHORT_5_6_5 is OpenGL 1.2; <GL/gl.h> of some platforms stops at 1.1.
#ifndef GL_UNSIGNED_SHORT_5_6_5
#define GL_UNSIGNED_SHORT_5_6_5 0x8363
#endif

namespace {

constexpr int kFourThreeWidth = 320, kFourThreeHeight = 240;

int buf_width, buf_height, depthi, flagga;
int width, height; // desktop resolution, read before any mode is set
GLuint texture;
uint32_t *temppibuffi; // staging buffer of buf_width x buf_height words, null until allocated

const GLfloat koord[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
GLfloat tkoord[4][2]; // set by koelli_open (koelli_tex_coords)

// The maker's overlay: its texture (0 until first shown) and the size of the picture in it.
GLuint overlay_texture;
int overlay_w, overlay_h;
bool overlay_shown;

char open_error[256];
bool open_failed;
bool have_context; // the mode with its GL context was set: GL calls are allowed

void note_failure(const char *what) {
    if (open_failed) return; // keep the first cause
    open_failed = true;
    std::snprintf(open_error, sizeof open_error, "%s", what);
}

bool allocate_staging() {
    if (temppibuffi) return true;
    const size_t words = static_cast<size_t>(buf_width) * static_cast<size_t>(buf_height);
    temppibuffi = static_cast<uint32_t *>(std::malloc(words * sizeof(uint32_t)));
    if (!temppibuffi) {
        std::snprintf(open_error, sizeof open_error, "cannot allocate the %dx%d staging buffer",
                      buf_width, buf_height);
        open_failed = true;
        return false;
    }
    return true;
}

// The video drivers of SDL 1.2 and of SDL 2 (under the compatibility layer) that give an OpenGL
// window on a screen, in the order they are tried, each with the environment variable that
// names its display. A driver whose display is not named is not tried at all (Wayland's client
// library would complain on standard error).
struct screen_driver {
    const char *name;
    const char *display_variable; // null: the driver needs none
};
// What the user is told when no driver names a display or opens one, in the words of the
// system.
#if defined(__APPLE__)
const screen_driver kScreenDrivers[] = {{"cocoa", nullptr}, {"Quartz", nullptr}};
const char kNoScreenHint[] = "no display: run the show in a desktop session";
#elif defined(_WIN32)
const screen_driver kScreenDrivers[] = {{"windows", nullptr}, {"windib", nullptr}};
const char kNoScreenHint[] =
    "no display: Windows gave the show no screen to draw on; start it from the desktop of a "
    "signed-in user";
#else
const screen_driver kScreenDrivers[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};
const char kNoScreenHint[] = "no display: set DISPLAY or run in a desktop session";
#endif

#ifdef _WIN32
// Windows' C runtime sets and removes variables with one call (an empty value removes).
int setenv(const char *variable, const char *value, int) {
    return _putenv_s(variable, value);
}
int unsetenv(const char *variable) {
    return _putenv_s(variable, "");
}
#endif

bool set_in_environment(const char *variable) {
    const char *value = std::getenv(variable);
    return value && *value;
}

// SDL's last error as one line: control characters become spaces, trailing spaces go.
void copy_sdl_error(char *to, size_t size) {
    std::snprintf(to, size, "%s", SDL_GetError());
    size_t n = 0;
    for (char *c = to; *c; ++c, ++n)
        if (static_cast<unsigned char>(*c) < ' ') *c = ' ';
    while (n > 0 && to[n - 1] == ' ') to[--n] = 0;
}

// Starts the video subsystem with one driver. True only when SDL reports that very driver in
// use; otherwise *reason holds SDL's own word on why (empty when SDL gave none). Whatever else
// happened is undone: after a failed start that is not shut down, the compatibility layer over
// SDL 2 reports the next start as a success with no driver behind it.
bool start_driver(const char *driver, char *reason, size_t reason_size) {
    SDL_ClearError();
    setenv("SDL_VIDEODRIVER", driver, 1);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    unsetenv("SDL_VIDEODRIVER"); // the environment stays as the user left it
    char in_use[32] = "";
    if (started && SDL_VideoDriverName(in_use, sizeof in_use) && std::strcmp(in_use, driver) == 0)
        return true;
    copy_sdl_error(reason, reason_size);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

} // namespace

bool koelli_find_screen(char *why, int why_size) {
    if (set_in_environment("SDL_VIDEODRIVER")) return true; // the user's choice stands
    const char *named_display = nullptr;                    // the first display named
    char reason[160] = "";                                  // and why it did not open
    for (const screen_driver &d : kScreenDrivers) {
        if (d.display_variable && !set_in_environment(d.display_variable)) continue;
        char this_reason[sizeof reason] = "";
        if (start_driver(d.name, this_reason, sizeof this_reason)) return true;
        if (d.display_variable && !named_display) {
            named_display = d.display_variable;
            std::snprintf(reason, sizeof reason, "%s", this_reason);
        }
    }
    const size_t size = static_cast<size_t>(why_size);
    if (named_display)
        std::snprintf(why, size, "no display: cannot open %s=%s%s%s", named_display,
                      std::getenv(named_display), reason[0] ? ": " : "", reason);
    else
        std::snprintf(why, size, "%s", kNoScreenHint);
    return false;
}

namespace {

#ifndef _WIN32
// Parses the icon's XPM (a header "W H COLOURS 2", then one line per colour "CC c #RRGGBB", then
// H rows of W two-character codes) into the 32-bit pixels of SURFACE, which is W x H. False when
// the text is not that form (the window then keeps the window system's default icon).
bool read_xpm_icon(SDL_Surface *surface) {
    int w = 0, h = 0, colours = 0, chars = 0;
    if (std::sscanf(nitrate[0], "%d %d %d %d", &w, &h, &colours, &chars) != 4 || w != surface->w ||
        h != surface->h || chars != 2 || colours < 1 || colours > 256)
        return false;
    static char codes[256][2];
    static Uint32 pixels[256];
    for (int i = 0; i < colours; ++i) {
        const char *line = nitrate[1 + i];
        unsigned rgb = 0;
        if (std::strlen(line) < 2 || std::sscanf(line + 2, " c #%6x", &rgb) != 1) return false;
        codes[i][0] = line[0];
        codes[i][1] = line[1];
        pixels[i] = SDL_MapRGB(surface->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb));
    }
    for (int y = 0; y < h; ++y) {
        const char *row = nitrate[1 + colours + y];
        if (std::strlen(row) != size_t(2 * w)) return false;
        Uint32 *out = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) +
                                                 size_t(y) * surface->pitch);
        for (int x = 0; x < w; ++x) {
            int i = 0;
            while (i < colours && (codes[i][0] != row[2 * x] || codes[i][1] != row[2 * x + 1])) ++i;
            if (i == colours) return false;
            out[x] = pixels[i];
        }
    }
    return true;
}
#endif

// Gives the window the show's icon; SDL takes it only before the mode is set. On Windows the
// program's icon resource is the window's already, with its own small picture for the title
// bar (windows/CMakeLists.txt), which this 32-pixel one would replace.
void set_window_icon() {
#ifndef _WIN32
    constexpr int kIconSide = 32;
    // Kept for the run: some SDL versions hold on to the surface they are given.
    static SDL_Surface *icon =
        SDL_CreateRGBSurface(SDL_SWSURFACE, kIconSide, kIconSide, 32, 0xff0000, 0xff00, 0xff, 0);
    if (icon && read_xpm_icon(icon)) SDL_WM_SetIcon(icon, nullptr);
#endif
}

// The video subsystem, the mode and its GL context; false, with the failure noted, when any
// of them is missing.
bool set_mode(int bw, int bh, int flags) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        // Without a video subsystem SDL's mode and GL calls would crash; stop here and let the
        // caller report it.
        char what[200];
        std::snprintf(what, sizeof what, "cannot open the display: %s", SDL_GetError());
        note_failure(what);
        return false;
    }
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    width = info ? info->current_w : 0;
    height = info ? info->current_h : 0;

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);

    int mode_w = width, mode_h = height;
    Uint32 mode_flags = SDL_OPENGL | SDL_FULLSCREEN;
    if (flags & kKoelliWindow) {
        mode_flags = SDL_OPENGL;
        mode_w = (flags & kKoelliFourThree) ? kFourThreeWidth : bw;
        mode_h = (flags & kKoelliFourThree) ? kFourThreeHeight : bh;
    }
    set_window_icon();
    if (!SDL_SetVideoMode(mode_w, mode_h, 32, mode_flags)) {
        char what[200];
        std::snprintf(what, sizeof what, "cannot open a %dx%d OpenGL %s: %s", mode_w, mode_h,
                      (flags & kKoelliWindow) ? "window" : "fullscreen mode", SDL_GetError());
        note_failure(what);
        return false; // no GL context: no GL call may follow
    }
    have_context = true;
    SDL_WM_SetCaption("nitrate", "nitrate");
    SDL_ShowCursor(0);
    return true;
}

// GL's state for the quad, and the texture the frames are uploaded into.
void make_texture(int depth) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE); // additive: over the black background the quad shows as is
    // Frames are tightly packed rows; the default 4-byte row alignment would make OpenGL read
    // past the end of a 16-bit frame of odd width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (depth == 16)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kKoelliTextureSize, kKoelliTextureSize, 0, GL_RGB,
                     GL_UNSIGNED_SHORT_5_6_5, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kKoelliTextureSize, kKoelliTextureSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// The overlay's quad over the bottom of the picture (koelli_overlay_quad), blended by the
// overlay's alpha.
void draw_overlay() {
    GLfloat corners[4][4];
    koelli_overlay_quad(overlay_w, overlay_h, buf_width, buf_height, corners);
    glBindTexture(GL_TEXTURE_2D, overlay_texture);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), &corners[0][0]);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), &corners[0][2]);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBlendFunc(GL_ONE, GL_ONE); // the picture's own blending again
}

} // namespace

void koelli_open(int bw, int bh, int depth, int flags) {
    open_failed = false;
    have_context = false;
    open_error[0] = 0;
    buf_width = bw;
    buf_height = bh;
    flagga = flags;
    depthi = depth;

    if (!set_mode(bw, bh, flags)) return;
    make_texture(depth);
    koelli_tex_coords(bw, bh, tkoord);

    const koelli_viewport_rect vp =
        koelli_viewport(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bw, bh, flags);
    if (vp.set) glViewport(vp.x, vp.y, vp.w, vp.h);

    if (depth == 8) {
        koelli_palette(0, 0, 0, 0);
        for (int i = 1; i < kPaletteEntries; ++i) koelli_palette(i, i, i, i);
        allocate_staging();
    }
    if (flags & kKoelliSwapChannels) allocate_staging();
}

void koelli_blit(void *pixels) {
    if (!have_context) return; // nothing to draw on
    const int n = buf_width * buf_height;
    const bool staged = depthi == 8 || (flagga & kKoelliSwapChannels);
    // Without a staging buffer (its allocation failed) there is nothing sound to upload.
    if (staged && !temppibuffi) return;
    if ((flagga & kKoelliSwapChannels) && depthi == 32)
        koelli_convert_swap32(temppibuffi, static_cast<const uint32_t *>(pixels), n);
    else if (depthi == 8)
        koelli_convert_8(temppibuffi, static_cast<const uint8_t *>(pixels), n,
                         koelli_palette_entries());

    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);

    if (depthi == 16)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buf_width, buf_height, GL_RGB,
                        GL_UNSIGNED_SHORT_5_6_5, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buf_width, buf_height, GL_RGBA, GL_UNSIGNED_BYTE,
                        staged ? static_cast<const void *>(temppibuffi) : pixels);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, koord);
    glTexCoordPointer(2, GL_FLOAT, 0, tkoord);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    if (overlay_shown) draw_overlay();

    glDisable(GL_TEXTURE_2D);
    SDL_GL_SwapBuffers();
}

void koelli_overlay(const void *rgba, int w, int h) {
    overlay_shown = false;
    if (!have_context || !rgba || w <= 0 || h <= 0 || w > kKoelliOverlayMaxWidth ||
        h > kKoelliOverlayMaxHeight)
        return;
    if (!overlay_texture) {
        glGenTextures(1, &overlay_texture);
        glBindTexture(GL_TEXTURE_2D, overlay_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kKoelliOverlayMaxWidth, kKoelliOverlayMaxHeight, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Nearest: the font's pixels stay sharp however large the picture is shown.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    glBindTexture(GL_TEXTURE_2D, overlay_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    overlay_w = w;
    overlay_h = h;
    overlay_shown = true;
}

void koelli_close() {
    if (have_context) glClear(GL_COLOR_BUFFER_BIT);
    have_context = false;
    overlay_texture = 0; // went with the context
    overlay_shown = false;
    SDL_Quit();
    std::free(temppibuffi); // free(null) frees nothing
    temppibuffi = nullptr;
}

int koelli_exitevent() {
    static int weredone = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) > 0) {
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
            event.key.keysym.sym == SDLK_ESCAPE)
            weredone = 1;
    }
    return weredone;
}

const char *koelli_open_error() {
    return open_failed ? open_error : nullptr;
}
