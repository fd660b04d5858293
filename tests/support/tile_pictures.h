// Pictures made of four flat tiles, written by the tests themselves, for
// checking pictures that are scaled down as they decode: away from the tile
// edges every pixel keeps its tile's colour at any size.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/png_bytes.h"

namespace lumen::test_support {

struct Tile {
  uint8_t r, g, b, a;
};
// Four flat tiles, left to right and top to bottom.
inline constexpr Tile kTiles[4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {200, 100, 50, 255}};

inline Tile TileAt(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  return kTiles[(y * 2 / height) * 2 + x * 2 / width];
}

// The four tiles as a PNG: RGBA, RGB (alpha dropped) or a 1-bit palette of
// black (top tiles) and white (bottom tiles), interlaced or not.
enum class PngKind { Rgba, Rgb, OneBitPalette };
inline std::vector<uint8_t> MakeTilePng(uint32_t width, uint32_t height, PngKind kind, bool interlaced) {
  return PngInMemory([&](png_structp png, png_infop info) {
    const int colourType = kind == PngKind::Rgba ? PNG_COLOR_TYPE_RGBA
                           : kind == PngKind::Rgb ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, width, height, kind == PngKind::OneBitPalette ? 1 : 8, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (kind == PngKind::OneBitPalette) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const size_t channels = kind == PngKind::Rgba ? 4 : 3;
    std::vector<uint8_t> row(kind == PngKind::OneBitPalette ? (width + 7) / 8 : width * channels);
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < width; ++x) {
          const Tile t = TileAt(x, y, width, height);
          if (kind == PngKind::OneBitPalette) {
            if (y * 2 >= height) row[x / 8] |= uint8_t(0x80 >> (x % 8));
          } else {
            uint8_t* p = &row[x * channels];
            p[0] = t.r;
            p[1] = t.g;
            p[2] = t.b;
            if (channels == 4) p[3] = t.a;
          }
        }
        png_write_row(png, row.data());
      }
    }
  });
}

}  // namespace lumen::test_support
