// The filters that map each pixel on its own: colour combination (OpenVG 1.1,
// section 12.3) and lookup tables (section 12.5).
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_filter.h"
#include "common/firmware/graphics/vge/vge_params.h"

namespace vge::filter {

namespace {

// Reads each row of the area in the working format, maps it in place with
// map(row, n) into the result format and writes it.
template <typename Map>
void each_row(const Call& call, VGImageFormat result, const char* name, Map&& map) {
  const State& s = call.ctx->state;
  const Call& im = call;
  auto* row = static_cast<Rgba*>(scratch(call.ctx, sizeof(Rgba) * size_t(im.width), name));
  if (row == nullptr) return;
  Source source(im.src, working_format(s));
  Destination dst(im.dst, result, s.filter_channel_mask);
  for (int32_t y = 0; y < im.height; ++y) {
    source.read(0, y, im.width, row);
    map(row, im.width);
    dst.write(y, 0, row, im.width);
  }
}

// The 8-bit index of a normalised value: v * 255, rounded (through int32_t,
// which converts in one instruction).
uint32_t index_of(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f + 0.5f)); }

float unit_of(uint32_t byte) { return static_cast<float>(byte) * (1.0f / 255.0f); }

}  // namespace

}  // namespace vge::filter

namespace ndk {

using vge::filter::Call;
using vge::filter::Rgba;

// R' = m00 R + m01 G + m02 B + m03 A + m04, and so on, with the entries given
// column by column: m00, m10, m20, m30, m01, ...
void vgColorMatrix(VGImage dst, VGImage src, const VGfloat* matrix) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  if (matrix == nullptr || !vge::filter::aligned(matrix, 4)) {
    vge::filter::illegal_argument(call);
    return;
  }
  float m[20];
  for (int k = 0; k < 20; ++k) m[k] = matrix[k];
  VGImageFormat working = vge::filter::working_format(call.ctx->state);
  vge::filter::each_row(call, working, "vgColorMatrix", [&m](Rgba* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      Rgba p = row[i];
      row[i] = {m[0] * p.r + m[4] * p.g + m[8] * p.b + m[12] * p.a + m[16],
                m[1] * p.r + m[5] * p.g + m[9] * p.b + m[13] * p.a + m[17],
                m[2] * p.r + m[6] * p.g + m[10] * p.b + m[14] * p.a + m[18],
                m[3] * p.r + m[7] * p.g + m[11] * p.b + m[15] * p.a + m[19]};
    }
  });
}

void vgLookup(VGImage dst, VGImage src, const VGubyte* redLUT, const VGubyte* greenLUT, const VGubyte* blueLUT,
              const VGubyte* alphaLUT, VGboolean outputLinear, VGboolean outputPremultiplied) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  if (redLUT == nullptr || greenLUT == nullptr || blueLUT == nullptr || alphaLUT == nullptr) {
    vge::filter::illegal_argument(call);
    return;
  }
  VGImageFormat output = vge::filter::rgba_format(vge::bool_from(outputLinear), vge::bool_from(outputPremultiplied));
  vge::filter::each_row(call, output, "vgLookup", [&](Rgba* row, int32_t n) {
    using vge::filter::index_of;
    using vge::filter::unit_of;
    for (int32_t i = 0; i < n; ++i) {
      Rgba& p = row[i];
      p = {unit_of(redLUT[index_of(p.r)]), unit_of(greenLUT[index_of(p.g)]), unit_of(blueLUT[index_of(p.b)]),
           unit_of(alphaLUT[index_of(p.a)])};
    }
  });
}

// A grey source is looked up by its luminance and an alpha-only one by its
// alpha, whatever sourceChannel says.
void vgLookupSingle(VGImage dst, VGImage src, const VGuint* lookupTable, VGImageChannel sourceChannel,
                    VGboolean outputLinear, VGboolean outputPremultiplied) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  vge::convert::Format f = vge::convert::describe(call.src->format);
  int channel;  // 0 R, 1 G, 2 B, 3 A
  if (f.grey) {
    channel = 0;
  } else if (f.alpha_only) {
    channel = 3;
  } else {
    switch (sourceChannel) {
      case VG_RED: channel = 0; break;
      case VG_GREEN: channel = 1; break;
      case VG_BLUE: channel = 2; break;
      case VG_ALPHA: channel = 3; break;
      default: channel = -1; break;
    }
  }
  if (channel < 0 || lookupTable == nullptr || !vge::filter::aligned(lookupTable, 4)) {
    vge::filter::illegal_argument(call);
    return;
  }
  VGImageFormat output = vge::filter::rgba_format(vge::bool_from(outputLinear), vge::bool_from(outputPremultiplied));
  vge::filter::each_row(call, output, "vgLookupSingle", [&](Rgba* row, int32_t n) {
    using vge::filter::unit_of;
    for (int32_t i = 0; i < n; ++i) {
      Rgba& p = row[i];
      // Entries are RGBA_8888 words: red in the top byte.
      uint32_t e = lookupTable[vge::filter::index_of((&p.r)[channel])];
      p = {unit_of(e >> 24), unit_of((e >> 16) & 0xFF), unit_of((e >> 8) & 0xFF), unit_of(e & 0xFF)};
    }
  });
}

}  // namespace ndk
