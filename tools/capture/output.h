// The capture's picture formats: YUV4MPEG2 frames and PNG pictures of the grey frames. Files,
// staging and the WAV writer are in tools/output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// YUV4MPEG2 frames of grey pictures, full range: grey 0 is Y 0 and grey 255 is Y 255, tagged
// XCOLORRANGE=FULL. 4:2:0 with neutral chroma by default (read by everything); mono when the
// reader is known to take it (the archive preset's ffmpeg).
std::string y4m_header(int width, int height, int fps, bool mono);
// The bytes of one frame after the header, "FRAME\n" included, into *out.
void y4m_frame(const uint8_t *grey, int width, int height, bool mono, std::vector<uint8_t> *out);

// An 8-bit grey PNG in memory. Fast settings (zlib level 1, up/sub filters): scaled pictures
// repeat every row and column many times, which these catch cheaply.
bool png_encode_grey(const uint8_t *pixels, int width, int height, std::vector<uint8_t> *out);
