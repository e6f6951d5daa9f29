// The display in a web browser: the same picture as the desktop's OpenGL quad, drawn with
// WebGL on the page's canvas. A 1024x1024 RGBA texture with linear filtering, the frame in its
// corner, the same texture coordinates, additive blending over black, and the viewport the
// desktop's rule gives for the canvas's size as if it were the desktop (bars keep the aspect).
// The canvas may change size (fullscreen, a resized window): the viewport follows every frame.
//
// An 8-bit frame reaches that texture through a palette pass: its bytes are uploaded as they
// are, a quarter of the RGBA frame's, and drawn through the palette into the texture, texel for
// texel what the conversion on the processor gives. Some browsers pay dearly for every byte
// uploaded (Firefox: about 2 ms for the RGBA frame, 0.4 ms for the bytes and the pass). The
// first frame (the page's still) is converted here, so that it does not wait for the pass's
// shaders: the pass is made after it and is in use from the next frame on; without a
// framebuffer to draw into, 8-bit frames go on being converted.
#include "display/koelli.h"

#include "display/pixels.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *kCanvas = "#canvas";

// Texture units: the picture, the 8-bit frame's bytes, the palette, the maker's overlay; each
// stays bound to its own.
constexpr GLint kPictureUnit = 0, kIndexUnit = 1, kPaletteUnit = 2, kOverlayUnit = 3;
// Both programs take their attributes at these locations, from the one vertex buffer.
constexpr GLuint kPositionAttr = 0, kTexcoordAttr = 1;

int buf_width, buf_height, depthi, flagga;
GLuint texture, program, vertex_buffer;
GLuint index_texture, palette_texture, framebuffer, palette_program;
// The palette pass is made after the first frame and asked at the next whether it works.
enum class pass_state { kNotMade, kMaking, kReady, kUnusable };
pass_state palette_state;
bool converted; // frames may be converted into the staging buffer before their upload
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
uint32_t *temppibuffi;

// x, y of each corner, then its s, t (set by koelli_open). Corners 0-3: the desktop's quad as
// a triangle fan. Corners 4-7: the palette pass's, over the whole frame, whose bytes fill their
// texture exactly; window row 0 is the texture's row 0, so frame row y lands in texel row y.
// Corners 8-11: the maker's overlay over the bottom of the picture (set by koelli_overlay).
GLfloat quad[12][4] = {{-1, -1},       {1, -1},       {1, 1},       {-1, 1},
                       {-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
constexpr int kOverlayCorner = 8;

// The maker's overlay: its texture (0 until first shown), the size of the picture in it, and
// the picture program's sampler, which draws the overlay from the overlay's unit.
GLuint overlay_texture;
int overlay_w, overlay_h;
bool overlay_shown;
GLint picture_sampler = -1;

char open_error[256];
bool open_failed, have_context;

void note_failure(const char *what) {
    if (open_failed) return;
    open_failed = true;
    std::snprintf(open_error, sizeof open_error, "%s", what);
}

const char *kVertexShader = "attribute vec2 position;\n"
                            "attribute vec2 texcoord;\n"
                            "varying vec2 uv;\n"
                            "void main() {\n"
                            "    uv = texcoord;\n"
                            "    gl_Position = vec4(position, 0.0, 1.0);\n"
                            "}\n";
// highp: the texture coordinates must address single texels of a 1024-texel texture exactly.
const char *kFragmentShader = "precision highp float;\n"
                              "varying vec2 uv;\n"
                              "uniform sampler2D picture;\n"
                              "void main() {\n"
                              "    gl_FragColor = texture2D(picture, uv);\n"
                              "}\n";
// The palette pass: the frame's byte at this texel (nearest) picks the palette's entry
// (nearest, at the entry's centre), written as it is into the picture texture.
const char *kPaletteShader =
    "precision highp float;\n"
    "varying vec2 uv;\n"
    "uniform sampler2D indices;\n"
    "uniform sampler2D palette;\n"
    "void main() {\n"
    "    float i = texture2D(indices, uv).r * 255.0;\n"
    "    gl_FragColor = texture2D(palette, vec2((i + 0.5) / 256.0, 0.5));\n"
    "}\n";

// Whether it compiled is asked of the program once linked: each question waits for the
// browser's GPU side, which is still starting up when the page has just loaded.
GLuint compile(GLenum type, const char *source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The WebGL context on the page's canvas; false, with the failure noted, without one.
bool make_context() {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = false;
    attrs.depth = false;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = false;
    // The quad needs no WebGL extension; asking for every one the browser has took Chromium
    // 40 ms warm and 300 ms cold before the first picture.
    attrs.enableExtensionsByDefault = false;
    context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context <= 0) {
        note_failure("cannot open a WebGL context on the page's canvas");
        return false;
    }
    emscripten_webgl_make_context_current(context);
    have_context = true;
    return true;
}

// A program of the quad's vertex shader and the given fragment shader, linked without waiting
// for the browser to finish it.
GLuint link_program(const char *fragment_shader) {
    const GLuint made = glCreateProgram();
    glAttachShader(made, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(made, compile(GL_FRAGMENT_SHADER, fragment_shader));
    glBindAttribLocation(made, kPositionAttr, "position");
    glBindAttribLocation(made, kTexcoordAttr, "texcoord");
    glLinkProgram(made);
    return made;
}

// Whether the linked program works (this waits for the browser); if so it is put in use, its
// sampler (named sampler) on texture unit `unit`.
bool use_program(GLuint made, const char *sampler, GLint unit) {
    GLint linked = 0;
    glGetProgramiv(made, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    glUseProgram(made);
    glUniform1i(glGetUniformLocation(made, sampler), unit);
    return true;
}

// A texture of w x h texels of the given format on the active unit, without mipmaps.
GLuint make_texture(GLenum format, int w, int h, GLint filter, GLint wrap) {
    GLuint made = 0;
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return made;
}

// GL's state for the quad, and the texture the frames are shown from.
void make_picture() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE); // additive: over the black background the quad shows as is
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    texture = make_texture(GL_RGBA, kKoelliTextureSize, kKoelliTextureSize, GL_LINEAR, GL_REPEAT);
}

// The palette pass for 8-bit frames: the frame's bytes (a texture of exactly the frame's size),
// the palette (256 x 1), a framebuffer that draws into the picture texture, and their program,
// made without waiting for the browser. The picture's program stays in use.
void start_palette_pass() {
    palette_program = link_program(kPaletteShader);
    glActiveTexture(GL_TEXTURE0 + kIndexUnit);
    index_texture = make_texture(GL_LUMINANCE, buf_width, buf_height, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
    palette_texture = make_texture(GL_RGBA, kPaletteEntries, 1, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Whether the palette pass works: its program links and the browser can draw into the
// picture texture.
bool finish_palette_pass() {
    const bool linked = use_program(palette_program, "indices", kIndexUnit);
    if (linked) glUniform1i(glGetUniformLocation(palette_program, "palette"), kPaletteUnit);
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return linked && complete;
}

// The quad's corners with the texture coordinates of a bw x bh frame, in the vertex buffer.
void make_quad(int bw, int bh) {
    float st[4][2];
    koelli_tex_coords(bw, bh, st);
    for (int i = 0; i < 4; ++i) {
        quad[i][2] = st[i][0];
        quad[i][3] = st[i][1];
    }
    glGenBuffers(1, &vertex_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPositionAttr);
    glVertexAttribPointer(kPositionAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(kTexcoordAttr);
    glVertexAttribPointer(kTexcoordAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                          reinterpret_cast<const void *>(2 * sizeof(GLfloat)));
}

// The 8-bit frame drawn through the palette into the picture texture. The palette goes up
// with every frame (1 KB): nothing here has to know when it changed.
void draw_palette_pass(const void *pixels) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, buf_width, buf_height);
    glDisable(GL_BLEND);
    glUseProgram(palette_program);
    glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPaletteEntries, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    koelli_palette_entries());
    glActiveTexture(GL_TEXTURE0 + kIndexUnit);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buf_width, buf_height, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                    pixels);
    glDrawArrays(GL_TRIANGLE_FAN, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_BLEND);
    glUseProgram(program);
}

// The frame as RGBA words (converted when it has to be) uploaded into the picture texture.
void upload_rgba(void *pixels) {
    const int n = buf_width * buf_height;
    if (depthi == 8)
        koelli_convert_8(temppibuffi, static_cast<const uint8_t *>(pixels), n,
                         koelli_palette_entries());
    else if (flagga & kKoelliSwapChannels)
        koelli_convert_swap32(temppibuffi, static_cast<const uint32_t *>(pixels), n);
    const void *upload = depthi == 8 || (flagga & kKoelliSwapChannels)
                             ? static_cast<const void *>(temppibuffi)
                             : pixels;
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buf_width, buf_height, GL_RGBA, GL_UNSIGNED_BYTE,
                    upload);
}

// The overlay's quad, from its unit, blended by the overlay's alpha (as the desktop's).
void draw_overlay() {
    glUniform1i(picture_sampler, kOverlayUnit);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_FAN, kOverlayCorner, 4);
    glBlendFunc(GL_ONE, GL_ONE);
    glUniform1i(picture_sampler, kPictureUnit);
}

// The overlay's corners for a w x h overlay (koelli_overlay_quad) into the vertex buffer.
void place_overlay(int w, int h) {
    GLfloat corners[4][4];
    koelli_overlay_quad(w, h, buf_width, buf_height, corners);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    glBufferSubData(GL_ARRAY_BUFFER, kOverlayCorner * sizeof quad[0], sizeof corners, corners);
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
    if (depth != 8 && depth != 32) {
        note_failure("the browser's display takes 8- or 32-bit frames");
        return;
    }
    if (!make_context()) return;
    make_picture();
    program = link_program(kFragmentShader);
    if (!use_program(program, "picture", kPictureUnit))
        note_failure("the WebGL shaders do not compile and link");
    palette_state = pass_state::kNotMade;
    make_quad(bw, bh);
    picture_sampler = glGetUniformLocation(program, "picture");
    overlay_texture = 0; // a new context has none yet; the new vertex buffer no overlay corners
    overlay_w = overlay_h = 0;
    overlay_shown = false;

    if (depth == 8) {
        koelli_palette(0, 0, 0, 0);
        for (int i = 1; i < kPaletteEntries; ++i) koelli_palette(i, i, i, i);
    }
    converted = depth == 8 || (flags & kKoelliSwapChannels) != 0;
    if (!converted) return;
    const size_t words = static_cast<size_t>(bw) * static_cast<size_t>(bh);
    temppibuffi = static_cast<uint32_t *>(std::malloc(words * sizeof(uint32_t)));
    if (!temppibuffi) note_failure("cannot allocate the staging buffer");
}

void koelli_blit(void *pixels) {
    if (!have_context || (converted && !temppibuffi)) return;
    emscripten_webgl_make_context_current(context);
    if (palette_state == pass_state::kMaking)
        palette_state = finish_palette_pass() ? pass_state::kReady : pass_state::kUnusable;
    if (palette_state == pass_state::kReady)
        draw_palette_pass(pixels);
    else
        upload_rgba(pixels);

    int width = 0, height = 0;
    emscripten_webgl_get_drawing_buffer_size(context, &width, &height);
    // The canvas stands for the desktop: the picture is placed by the same rule (never as a
    // window, which would stretch it over the whole canvas).
    const koelli_viewport_rect vp =
        koelli_viewport(static_cast<uint32_t>(width), static_cast<uint32_t>(height), buf_width,
                        buf_height, flagga & ~kKoelliWindow);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(vp.x, vp.y, vp.w, vp.h);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4); // from the picture texture, bound on its unit since open
    if (overlay_shown) draw_overlay();

    if (depthi == 8 && palette_state == pass_state::kNotMade) {
        start_palette_pass(); // the browser makes it while this frame is shown
        palette_state = pass_state::kMaking;
    }
}

void koelli_close() {
    if (have_context) {
        glClear(GL_COLOR_BUFFER_BIT);
        emscripten_webgl_destroy_context(context);
    }
    have_context = false;
    overlay_texture = 0; // went with the context
    overlay_w = overlay_h = 0;
    overlay_shown = false;
    std::free(temppibuffi);
    temppibuffi = nullptr;
}

void koelli_overlay(const void *rgba, int w, int h) {
    overlay_shown = false;
    if (!have_context || !rgba || w <= 0 || h <= 0 || w > kKoelliOverlayMaxWidth ||
        h > kKoelliOverlayMaxHeight)
        return;
    emscripten_webgl_make_context_current(context);
    glActiveTexture(GL_TEXTURE0 + kOverlayUnit);
    if (!overlay_texture) // nearest: the font stays sharp however large the picture is shown
        overlay_texture = make_texture(GL_RGBA, kKoelliOverlayMaxWidth, kKoelliOverlayMaxHeight,
                                       GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (w != overlay_w || h != overlay_h) place_overlay(w, h);
    overlay_w = w;
    overlay_h = h;
    overlay_shown = true;
}

int koelli_exitevent() {
    return 0; // the browser's keys reach the show through the page (demo/main_web.cpp)
}

const char *koelli_open_error() {
    return open_failed ? open_error : nullptr;
}
