// The display in a web browser: the same picture as the desktop's OpenGL quad, drawn with
// WebGL on the page's canvas. A 1024x1024 RGBA texture with linear filtering, the frame in its
// corner, the same texture coordinates, additive blending over black, and the viewport the
// desktop's rule gives for the canvas's size as if it were the desktop (bars keep the aspect).
// The canvas may change size (fullscreen, a resized window): the viewport follows every frame.
#include "display/koelli.h"

#include "display/pixels.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *kCanvas = "#canvas";

int buf_width, buf_height, depthi, flagga;
GLuint texture, program, vertex_buffer;
GLint position_attr = -1, texcoord_attr = -1;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
uint32_t *temppibuffi;

// x, y of each corner, then its s, t (set by koelli_open): the desktop's quad as a triangle fan.
GLfloat quad[4][4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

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

// The shaders that draw the textured quad.
void make_program() {
    program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) note_failure("the WebGL shaders do not compile and link");
    glUseProgram(program);
    position_attr = glGetAttribLocation(program, "position");
    texcoord_attr = glGetAttribLocation(program, "texcoord");
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
}

// GL's state for the quad, and the texture the frames are uploaded into.
void make_texture() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE); // additive: over the black background the quad shows as is
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kKoelliTextureSize, kKoelliTextureSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// The quad's corners with the texture coordinates of a bw x bh frame.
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
    glEnableVertexAttribArray(static_cast<GLuint>(position_attr));
    glVertexAttribPointer(static_cast<GLuint>(position_attr), 2, GL_FLOAT, GL_FALSE,
                          4 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(texcoord_attr));
    glVertexAttribPointer(static_cast<GLuint>(texcoord_attr), 2, GL_FLOAT, GL_FALSE,
                          4 * sizeof(GLfloat), reinterpret_cast<const void *>(2 * sizeof(GLfloat)));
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
    make_program();
    make_texture();
    make_quad(bw, bh);

    if (depth == 8) {
        koelli_palette(0, 0, 0, 0);
        for (int i = 1; i < kPaletteEntries; ++i) koelli_palette(i, i, i, i);
    }
    const size_t words = static_cast<size_t>(bw) * static_cast<size_t>(bh);
    temppibuffi = static_cast<uint32_t *>(std::malloc(words * sizeof(uint32_t)));
    if (!temppibuffi) note_failure("cannot allocate the staging buffer");
}

void koelli_blit(void *pixels) {
    if (!have_context || !temppibuffi) return;
    const int n = buf_width * buf_height;
    if (depthi == 8)
        koelli_convert_8(temppibuffi, static_cast<const uint8_t *>(pixels), n,
                         koelli_palette_entries());
    else if (flagga & kKoelliSwapChannels)
        koelli_convert_swap32(temppibuffi, static_cast<const uint32_t *>(pixels), n);
    const void *upload = depthi == 8 || (flagga & kKoelliSwapChannels)
                             ? static_cast<const void *>(temppibuffi)
                             : pixels;

    emscripten_webgl_make_context_current(context);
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
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buf_width, buf_height, GL_RGBA, GL_UNSIGNED_BYTE,
                    upload);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void koelli_close() {
    if (have_context) {
        glClear(GL_COLOR_BUFFER_BIT);
        emscripten_webgl_destroy_context(context);
    }
    have_context = false;
    std::free(temppibuffi);
    temppibuffi = nullptr;
}

int koelli_exitevent() {
    return 0; // the browser's keys reach the show through the page (demo/main_web.cpp)
}

const char *koelli_open_error() {
    return open_failed ? open_error : nullptr;
}
