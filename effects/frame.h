// Frame buffer layout shared by every effect: 320 columns by 200 rows, row-major, one byte per
// pixel (a grey level), pixel (x, y) at index 320 y + x.
#pragma once

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight; // 64000
