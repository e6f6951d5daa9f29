// Clip 0: film countdown leader, 7 counts (8 down to 2) of 9 steps each.
//
// The leader sits in the lower part of the frame: the timeline lays a line of text over the top
// band (rows 20 to 58), and the text is ORed on, so that band stays black in every frame.
//
// In the climax the timeline runs this clip under the block brightening, which lifts every
// 20 x 20 cell of the frame (cells from the top-left corner) by an amount that grows with the
// cell's mean brightness. A cell that is all dark is lifted least; any cell with much light in it
// goes to white. So the count is a dark digit on a solid light disc, built of whole cells: each
// stroke covers its cells entirely, and the digit stays dark on white however far the blocks
// lift the picture.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>

namespace vis {

namespace {

constexpr double kLeaderTop = 66; // first row the leader may light
constexpr int kCell = 20;         // the block brightening's cell side
// The digit: 4 x 5 cells, its top-left cell at cell column 6, row 4 (pixels 120..199, 80..179).
constexpr int kDigitCols = 4, kDigitRows = 5;
constexpr int kDigitX = 6 * kCell, kDigitY = 4 * kCell;

// The counts 8 down to 2, one string per cell row, '#' a dark cell.
const char *const kGlyphs[7][kDigitRows] = {
    {"####", "#..#", "####", "#..#", "####"}, // 8
    {"####", "...#", "..#.", ".#..", ".#.."}, // 7
    {"####", "#...", "####", "#..#", "####"}, // 6
    {"####", "#...", "####", "...#", "####"}, // 5
    {"#..#", "#..#", "####", "...#", "...#"}, // 4
    {"####", "...#", ".###", "...#", "####"}, // 3
    {"####", "...#", "####", "#...", "####"}, // 2
};

// Signed distance to the digit's dark cells, each grown by one pixel so that the union has no
// seams and every cell is dark to its edges.
double sd_digit(vec2 p, int count) {
    double d = 1e9;
    for (int r = 0; r < kDigitRows; r++)
        for (int col = 0; col < kDigitCols; col++)
            if (kGlyphs[count][r][col] == '#') {
                vec2 c{kDigitX + (col + 0.5) * kCell, kDigitY + (r + 0.5) * kCell};
                d = std::min(d, sd_box(p, c, kCell / 2.0 + 1, kCell / 2.0 + 1));
            }
    return d;
}

} // namespace

void draw_countdown(canvas &c, double ph, rng &dust) {
    const vec2 C{160, 131};
    const double R = 66, rim = 10; // the light disc, and the ring of the sweep around it
    int count = std::min(6, int(ph * 7));
    double s = ph * 7 - count;
    double sweep = s * kTau;
    // The ring around the disc shows the sweep: lit where the hand has passed, dotted ahead.
    shade_all(c, [&](vec2 p) {
        vec2 d = p - C;
        double r = len(d);
        if (r > R + rim || r < R) return 0.0;
        double ang = std::atan2(d.y, d.x) + kPi / 2;
        if (ang < 0) ang += kTau;
        return ang < sweep ? 1.0 : 0.3;
    });
    c.fill([&](vec2 p) { return std::fabs(len(p - C) - (R + rim)) - 1.5; }, 1.0);
    c.fill([&](vec2 p) { return len(p - C) - R + 1.0; }, 0.0); // a dark gap before the disc
    c.fill([&](vec2 p) { return len(p - C) - (R - 2.0); }, 1.0);
    // The cross hairs, lit, outside the disc only.
    c.fill([&](vec2 p) { return std::max(std::fabs(p.y - C.y) - 1.5, R + rim - len(p - C)); }, 1.0);
    // The frame line of the leader's picture, below the band.
    c.fill(
        [&](vec2 p) {
            double outer = sd_box(p, vec2{160.5, 136.5}, 150, 58);
            return std::max(std::fabs(outer) - 1.5, kLeaderTop + 10 - p.y);
        },
        1.0);
    // Lit dust falls outside the disc only, so it never breaks the count's light ground.
    canvas dusty;
    film_dust(dusty, dust, 3, 1.0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (len(vec2{x + 0.5, y + 0.5} - C) > R + rim + 2)
                c.at(x, y) = std::max(c.at(x, y), dusty.at(x, y));
    c.fill([&](vec2 p) { return sd_digit(p, count); }, 0.0);
    c.fill([&](vec2 p) { return p.y - kLeaderTop; }, 0.0);
}

} // namespace vis
