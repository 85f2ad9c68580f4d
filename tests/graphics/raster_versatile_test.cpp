// The versatile blend: its checks in their order, every row of its dispatch
// table against a model of the two blends, and the worked values.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_versatile.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines_with_severity;

// --- the model, from the blends' definitions --------------------------------

int widen_alpha(int a) { return a + (a >> 7); }

// Red, green and blue all on a scale of 0 to 63, so one formula serves the three.
struct Six {
  int r, g, b;
};
// Red and blue have five bits and are doubled, with green's lowest bit or its inverse filling the
// new low bit. White gives 63, 63, 63 with the bit itself, but 62, 63, 62 with the inverse.
Six six(WORD p, bool inverse) {
  int x = ((p >> 5) & 1) ^ (inverse ? 1 : 0);
  return {(p >> 11) * 2 + x, (p >> 5) & 63, (p & 31) * 2 + x};
}
// Takes channels from 0 to 63 and drops the low bit of red and blue again. A channel of 64 would
// spill into its neighbour, so callers have to stay in range.
WORD pack(int r, int g, int b) { return static_cast<WORD>((r >> 1) << 11 | g << 5 | (b >> 1)); }

// The blend without a destination plane, with a from 0 to 256: 0 gives the destination and 256
// exactly the source.
WORD model_over(WORD s, WORD d, int a) {
  Six sc = six(s, true), dc = six(d, true);
  auto mix = [a](int sv, int dv) {
    int t = a * (sv - dv);
    // Integer division rounds towards zero, so negative values are turned round first: t = -1
    // gives -((1 + 255) / 256) = -1, where plain division would give 0.
    return dv + (t >= 0 ? t / 256 : -((-t + 255) / 256));  // floor
  };
  return pack(mix(sc.r, dc.r), mix(sc.g, dc.g), mix(sc.b, dc.b));
}

// Blends a pixel and updates its destination alpha in place. The weight w is taken from da before
// the new alpha overwrites it, so the two steps cannot be swapped.
WORD model_with_plane(WORD s, WORD d, int a, BYTE& da) {
  int w = (256 - a) * widen_alpha(da);
  int out_alpha = a + (w + 127) / 256;
  // Undoes the widening on the way back to a byte: 256 is stored as 255 and 129 as 128, while
  // values below 128 are kept as they are.
  da = static_cast<BYTE>(out_alpha < 128 ? out_alpha : out_alpha - 1);
  Six sc = six(s, false), dc = six(d, false);
  auto mix = [&](int sv, int dv) {
    // Happens when both pixels are fully transparent. The division below would be by zero, and the
    // result is black whatever colours went in.
    if (out_alpha == 0) return 0;
    long long sum = static_cast<long long>(a) * sv + (static_cast<long long>(w) * dv) / 256;
    // The reciprocal table's division: q the integer nearest to 65536 / n.
    long long q = (65536 + out_alpha / 2) / out_alpha;
    long long c = sum * q / 65536;
    // Rounding q up can push a channel over its range. For white with a = 5 over white with alpha
    // 26, w is 6526, out_alpha 30, the sum 1921 and q 2185, which gives 64.
    return static_cast<int>(std::min<long long>(63, c));
  };
  return pack(mix(sc.r, dc.r), mix(sc.g, dc.g), mix(sc.b, dc.b));
}

// Input for one blend, made from a seed so that the same seed gives the same scene. Rows are 13
// wide and blends cover 12 of them, which leaves a column on each side to show a read or write at
// the wrong place.
struct Scene {
  static constexpr DWORD W = 13, H = 3;
  std::vector<WORD> src, dst;
  std::vector<BYTE> src_alpha8, src_alpha4, dst_alpha;
  explicit Scene(uint32_t seed) {
    std::mt19937 rng(seed);
    src.resize(W * H);
    dst.resize(W * H);
    src_alpha8.resize(W * H);
    // Two alphas share a byte, and the 4-bit rows follow each other without padding: the last of
    // the 39 nibbles is in byte 19 of the 21 held here.
    src_alpha4.resize((W * H + 2) / 2 + 1);
    dst_alpha.resize(W * H);
    for (WORD& p : src) p = static_cast<WORD>(rng());
    for (WORD& p : dst) p = static_cast<WORD>(rng());
    for (BYTE& a : src_alpha8) a = static_cast<BYTE>(rng());
    for (BYTE& a : src_alpha4) a = static_cast<BYTE>(rng());
    for (BYTE& a : dst_alpha) a = static_cast<BYTE>(rng());
    // Index 1 is the first source pixel a blend reads, so with a transparent colour there is at
    // least one pixel to skip.
    src[1] = 0x1234;  // the transparent colour of the cases that use one
    dst_alpha[2] = 0;
    dst_alpha[3] = 255;
    // Source column 4 meets destination column 3, so a fully transparent source falls on the
    // opaque destination alpha set above. The next column has an opaque source.
    src_alpha8[4] = 0;
    src_alpha8[5] = 255;
  }
};

// What a row of the dispatch table makes of a scene: the model's pixels and
// destination plane. srcx is 1 and the planes' first column 1 (odd, for the
// 4-bit plane's high nibble first).
struct Expect {
  std::vector<WORD> dst;
  std::vector<BYTE> dst_alpha;
};

// Works out the result without changing the scene, so it has to run before the real blend, which
// writes into the scene's own buffers.
Expect model(const Scene& s, int depth, bool with_dst_plane, DWORD global, bool trans,
             WORD trans_col, DWORD width) {
  // Starting from copies leaves skipped pixels and the column past the width at their old values,
  // which the comparison then covers too.
  Expect e{s.dst, s.dst_alpha};
  const int g = widen_alpha(static_cast<int>(global));
  for (DWORD r = 0; r < Scene::H; ++r) {
    for (DWORD p = 0; p < width; ++p) {
      WORD sp = s.src[r * Scene::W + 1 + p];
      // A transparent pixel leaves both the destination pixel and its alpha alone.
      if (trans && sp == trans_col) continue;
      int a = g;
      if (depth != 0) {
        int plane;
        if (depth == 8) {
          plane = widen_alpha(s.src_alpha8[r * Scene::W + 1 + p]);
        } else {
          // An odd index takes the high nibble and an even one the low. The count runs on across
          // rows of 13, so row 0 starts at index 1 in a high nibble and row 1 at index 14 in a low
          // one.
          DWORD i = r * Scene::W + 1 + p;
          // Multiplying by 17 spreads a nibble over the byte range: 15 becomes 255, then 256 when
          // widened, and 8 becomes 136, then 137.
          plane = widen_alpha(17 * ((s.src_alpha4[i / 2] >> (i % 2 * 4)) & 15));
        }
        // At 255 the widened global alpha is 256, so the product shifted down would be the plane's
        // value anyway. Smaller ones scale it, rounding down: 77 with a plane value of 129 gives
        // 9933 >> 8 = 38.
        a = global == 255 ? plane : (g * plane) >> 8;
      }
      WORD& d = e.dst[r * Scene::W + p];
      if (with_dst_plane) {
        d = model_with_plane(sp, d, a, e.dst_alpha[r * Scene::W + p]);
      } else {
        d = model_over(sp, d, a);
      }
    }
  }
  return e;
}

// One combination of planes, global alpha and transparent colour, with what should become of it.
// Unsupported means that nothing is written.
struct Row {
  const char* name;
  int depth;  // 0: no source plane
  bool dst_plane;
  DWORD global;
  bool trans;
  enum Outcome { Blend, Copy, TransparentCopy, Unsupported } outcome;
};

// A transparent colour is served only when there is neither a source nor a destination plane;
// combined with either one the call is refused. The global alphas lie on both sides of 128, where
// widening begins to add one: 77 stays 77, but 128 becomes 129 and 254 becomes 255.
const Row ROWS[] = {
    {"plane of depth 2", 2, true, 200, false, Row::Unsupported},
    {"planes with a transparent colour", 8, false, 200, true, Row::Unsupported},
    {"SrcA8DstA8", 8, true, 255, false, Row::Blend},
    {"GlblA8SrcA8DstA8", 8, true, 77, false, Row::Blend},
    {"SrcA8", 8, false, 255, false, Row::Blend},
    {"GlblA8SrcA8", 8, false, 254, false, Row::Blend},
    {"SrcA4DstA8", 4, true, 255, false, Row::Blend},
    {"GlblA8SrcA4DstA8", 4, true, 1, false, Row::Blend},
    {"SrcA4", 4, false, 255, false, Row::Blend},
    {"GlblA8SrcA4", 4, false, 128, false, Row::Blend},
    {"destination plane with a transparent colour", 0, true, 90, true, Row::Unsupported},
    {"GlblA8DstA8", 0, true, 255, false, Row::Blend},
    {"GlblA8", 0, false, 100, false, Row::Blend},
    {"GlblA8TransCol", 0, false, 100, true, Row::Blend},
    {"copy", 0, false, 255, false, Row::Copy},
    {"transparent copy", 0, false, 255, true, Row::TransparentCopy},
};

// Blends in place, so a scene serves for one row only. Strides are given in alphas and not in
// bytes, 13 for the 4-bit plane as well. Source and source plane start at column 1 and the
// destination at column 0, so mixed-up columns show. Depth 2 gets the 8-bit plane.
void run_row(const Row& row, Scene& s, DWORD width) {
  BYTE* src_alpha = row.depth == 0 ? nullptr : row.depth == 4 ? s.src_alpha4.data() : s.src_alpha8.data();
  RasterTransparentVersatileAlphaBlendC16(
      s.src.data(), Scene::W, 1, src_alpha, Scene::W, 1, static_cast<DWORD>(row.depth), s.dst.data(),
      Scene::W, 0, row.dst_plane ? s.dst_alpha.data() : nullptr, Scene::W, 0, row.global,
      row.trans ? TRUE : FALSE, 0x1234, width, Scene::H);
}

}  // namespace

TEST(RasterVersatile, EveryRowOfTheDispatchTableDoesItsBlend) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      Scene s(seed);
      const DWORD width = 12;
      // Filled in before the blend runs, because afterwards the scene no longer holds the input.
      Expect e;
      switch (row.outcome) {
        // A refused call has to leave both the pixels and the destination plane as they were.
        case Row::Unsupported: e = {s.dst, s.dst_alpha}; break;
        case Row::Blend:
          e = model(s, row.depth, row.dst_plane, row.global, row.trans, 0x1234, width);
          break;
        case Row::Copy:
        case Row::TransparentCopy:
          // With a global alpha of 255 and no plane the source pixels arrive unchanged, and the
          // plane, which is not passed, keeps its bytes.
          e = {s.dst, s.dst_alpha};
          for (DWORD r = 0; r < Scene::H; ++r) {
            for (DWORD p = 0; p < width; ++p) {
              WORD sp = s.src[r * Scene::W + 1 + p];
              if (row.outcome == Row::TransparentCopy && sp == 0x1234) continue;
              e.dst[r * Scene::W + p] = sp;
            }
          }
          break;
      }
      run_row(row, s, width);
      // The whole buffers are compared, so a write to column 12, just past the width, fails as
      // well.
      ASSERT_EQ(s.dst, e.dst) << "seed " << seed;
      ASSERT_EQ(s.dst_alpha, e.dst_alpha) << "seed " << seed;
    }
  }
}

// The routines without a plane widen with the inverse of the green bit, those
// with one with the bit itself; each routine is reached from its thin entry
// point as from the dispatcher.
TEST(RasterVersatile, ThinEntryPointsReachTheirRoutines) {
  using Call = std::function<void(Scene&)>;
  // A routine called directly, with the arguments the model needs to predict its result. Those
  // that take no global alpha are listed with 255, for which the model uses the source plane
  // alone.
  struct Entry {
    const char* name;
    int depth;
    bool dst_plane;
    DWORD global;
    Call call;
  };
  const DWORD W = Scene::W, H = Scene::H, w = 12;
  // The planes and the global alpha are fixed by which routine is called, so each call has to
  // agree with the three values listed before it; otherwise the model predicts a different blend.
  const Entry entries[] = {
      {"GlblA8", 0, false, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8C16(s.src.data(), W, 1, s.dst.data(), W, 0, w, H, 50, FALSE, 0);
       }},
      {"GlblA8DstA8", 0, true, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8DstA8C16(s.src.data(), W, 1, s.dst.data(), W, 0, s.dst_alpha.data(), W, 0, w, H, 50);
       }},
      {"GlblA8SrcA4", 4, false, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8SrcA4C16(s.src.data(), W, 1, s.src_alpha4.data(), W, 1, s.dst.data(), W, 0, w, H, 50);
       }},
      {"GlblA8SrcA4DstA8", 4, true, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16(s.src.data(), W, 1, s.src_alpha4.data(), W, 1, s.dst.data(), W, 0, s.dst_alpha.data(), W, 0, w, H, 50);
       }},
      {"GlblA8SrcA8", 8, false, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8SrcA8C16(s.src.data(), W, 1, s.src_alpha8.data(), W, 1, s.dst.data(), W, 0, w, H, 50);
       }},
      {"GlblA8SrcA8DstA8", 8, true, 50, [&](Scene& s) {
         RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16(s.src.data(), W, 1, s.src_alpha8.data(), W, 1, s.dst.data(), W, 0, s.dst_alpha.data(), W, 0, w, H, 50);
       }},
      {"SrcA4", 4, false, 255, [&](Scene& s) {
         RasterVersatileAlphaBlendSrcA4C16(s.src.data(), W, 1, s.src_alpha4.data(), W, 1, s.dst.data(), W, 0, w, H);
       }},
      {"SrcA4DstA8", 4, true, 255, [&](Scene& s) {
         RasterVersatileAlphaBlendSrcA4DstA8C16(s.src.data(), W, 1, s.src_alpha4.data(), W, 1, s.dst.data(), W, 0, s.dst_alpha.data(), W, 0, w, H);
       }},
      {"SrcA8", 8, false, 255, [&](Scene& s) {
         RasterVersatileAlphaBlendSrcA8C16(s.src.data(), W, 1, s.src_alpha8.data(), W, 1, s.dst.data(), W, 0, w, H);
       }},
      {"SrcA8DstA8", 8, true, 255, [&](Scene& s) {
         RasterVersatileAlphaBlendSrcA8DstA8C16(s.src.data(), W, 1, s.src_alpha8.data(), W, 1, s.dst.data(), W, 0, s.dst_alpha.data(), W, 0, w, H);
       }},
  };
  for (const Entry& e : entries) {
    Scene s(99);
    // The model never skips a pixel here, since the transparent colour is off; the routine that
    // accepts one is tried with it after the loop.
    Expect want = model(s, e.depth, e.dst_plane, e.global, false, 0, 12);
    e.call(s);
    EXPECT_EQ(s.dst, want.dst) << e.name;
    // Checked for routines without a destination plane too, where the bytes must not have changed.
    EXPECT_EQ(s.dst_alpha, want.dst_alpha) << e.name;
  }
  Scene s(5);
  // The scene puts 0x1234 into the first pixel read, so the skipping path is taken whatever the
  // seed.
  Expect want = model(s, 0, false, 60, true, 0x1234, 12);
  RasterVersatileAlphaBlendGlblA8C16(s.src.data(), W, 1, s.dst.data(), W, 0, 12, H, 60, TRUE, 0x1234);
  EXPECT_EQ(s.dst, want.dst);
}

TEST(RasterVersatile, WorkedValues) {
  WORD white = 0xFFFF, black = 0x0000;
  RasterVersatileAlphaBlendC16(&white, 1, 0, nullptr, 1, 0, 0, &black, 1, 0, nullptr, 1, 0, 128, 1, 1);
  // The global 128 widens to 129. Red goes from 1 towards 62: 129 * 61 / 256 = 30, so 31, which
  // packs as 15. Green is 129 * 63 / 256 = 31. Together they make 0x7BEF.
  EXPECT_EQ(black, 0x7BEF);

  struct Case {
    WORD src, dst;
    BYTE src_alpha, dst_alpha;
    WORD want;
    BYTE want_alpha;
  };
  // In the second case w is 127 * 256 = 32512, so the new alpha is 129 + 127 = 256, stored as 255,
  // and each channel is 8127 / 256 = 31. In the third the white destination turns black, as a
  // pixel with no alpha keeps no colour.
  const Case cases[] = {
      {0x1234, 0xFFFF, 255, 17, 0x1234, 255},  // opaque: copied, plane 255
      {0xFFFF, 0x0000, 128, 255, 0x7BEF, 255},  // A = 129 over opaque black
      {0xFFFF, 0xFFFF, 0, 0, 0x0000, 0},        // transparent over transparent
  };
  for (const Case& c : cases) {
    WORD s = c.src, d = c.dst;
    BYTE sa = c.src_alpha, da = c.dst_alpha;
    RasterVersatileAlphaBlendC16(&s, 1, 0, &sa, 1, 0, 8, &d, 1, 0, &da, 1, 0, 255, 1, 1);
    EXPECT_EQ(d, c.want) << std::hex << c.src << " over " << c.dst;
    EXPECT_EQ(da, c.want_alpha);
  }
  // A 4-bit plane whose first column is odd starts with its first byte's high nibble.
  WORD s = 0xFFFF, d = 0x0000;
  // Column 1 is the high nibble, 15, which widens to 256 and copies the source. Taking the low
  // nibble, 0, would leave the destination black.
  BYTE nibbles = 0xF0;
  RasterVersatileAlphaBlendC16(&s, 1, 0, &nibbles, 2, 1, 4, &d, 1, 0, nullptr, 1, 0, 255, 1, 1);
  EXPECT_EQ(d, 0xFFFF);
}

TEST(RasterVersatile, ChecksComeInTheirOrderAndRefusedCallsWriteNothing) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    static WORD src[8], dst[8];
    static BYTE sa[8], da[8];
    // White source pixels make a write into the zeroed destination visible.
    for (WORD& p : src) p = 0xFFFF;
    auto blend = [&](WORD* s, DWORD srcx, BYTE* a, DWORD ax, DWORD depth, WORD* d, DWORD dstx,
                     BYTE* dpa, DWORD dax, DWORD global, DWORD width) {
      // Strides of 4 and a height of 2 are the same throughout, and two rows of 4 fill the arrays
      // exactly. Only the arguments that differ are passed in.
      t->RasterVersatileAlphaBlendC16(s, 4, srcx, a, 4, ax, depth, d, 4, dstx, dpa, 4, dax, global,
                                      width, 2);
    };
    blend(src, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0, 255, 1);  // 1: no destination
    blend(src, 0, nullptr, 0, 0, dst, 5, nullptr, 0, 255, 1);
    // The column alone is within the stride; it is 2 + 3 = 5 that exceeds 4. The source and the
    // destination plane get the same case below.
    blend(src, 0, nullptr, 0, 0, dst, 2, nullptr, 0, 255, 3);
    blend(nullptr, 0, nullptr, 0, 0, dst, 0, nullptr, 0, 255, 1);  // 2
    blend(src, 2, nullptr, 0, 0, dst, 0, nullptr, 0, 255, 3);
    blend(src, 0, sa, 5, 8, dst, 0, nullptr, 0, 255, 1);  // 3
    blend(src, 0, nullptr, 0, 0, dst, 0, da, 2, 255, 3);  // 4
    // One more than the largest global alpha accepted.
    blend(src, 0, nullptr, 0, 0, dst, 0, nullptr, 0, 256, 1);  // 5
    blend(src, 0, nullptr, 0, 0, dst, 0, nullptr, 0, 0, 4);    // silent: nothing to blend
    // Column 4 with a width of 0 ends exactly at the stride, so it passes the checks and then
    // returns without a line.
    blend(src, 0, nullptr, 0, 0, dst, 4, nullptr, 0, 255, 0);  // silent: width 0
    // This passes the range checks and fails only when a routine is chosen, which is why its
    // closing lines differ from the others.
    blend(src, 0, sa, 0, 2, dst, 0, nullptr, 0, 200, 2);       // unsupported
    for (WORD p : dst) EXPECT_EQ(p, 0);
    for (BYTE p : da) EXPECT_EQ(p, 0);
    // The log prints addresses as 32-bit hexadecimal, so they are noted in the same cut-down form.
    harness::note(test::format("%x %x %x %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)),
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(dst)),
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(sa)),
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(da))));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  unsigned src, dst, sa, da;
  std::sscanf(r.notes[0].c_str(), "%x %x %x %x", &src, &dst, &sa, &da);
  struct Call {
    unsigned s, srcx, a, ax, depth, d, dstx, dpa, dax, global, width;
    bool unsupported;
  };
  // The logged calls in the order they were made. The two silent ones are left out, so this list
  // has nine entries for eleven calls, and a change to the calls above has to be carried over
  // here.
  const Call calls[] = {
      {src, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1, false},  {src, 0, 0, 0, 0, dst, 5, 0, 0, 255, 1, false},
      {src, 0, 0, 0, 0, dst, 2, 0, 0, 255, 3, false}, {0, 0, 0, 0, 0, dst, 0, 0, 0, 255, 1, false},
      {src, 2, 0, 0, 0, dst, 0, 0, 0, 255, 3, false}, {src, 0, sa, 5, 8, dst, 0, 0, 0, 255, 1, false},
      {src, 0, 0, 0, 0, dst, 0, da, 2, 255, 3, false}, {src, 0, 0, 0, 0, dst, 0, 0, 0, 256, 1, false},
      {src, 0, sa, 0, 2, dst, 0, 0, 0, 200, 2, true},
  };
  // The plain entry point logs under the name of the transparent one, with the transparent colour
  // reported as off.
  const char* name = "RasterTransparentVersatileAlphaBlendC16";
  std::vector<std::string> expected;
  // A refused call logs its arguments in five lines whichever check it failed, so the text does
  // not say which one it was. An invalid call adds one closing line, an unsupported one two.
  for (const Call& c : calls) {
    expected.push_back(test::format("1: %s: src=0x%x srcStride=4 srcx=%u", name, c.s, c.srcx));
    expected.push_back(test::format(
        "1: %s: srcAlpha=0x%x srcAlphaStride=4 srcAlphax=%u srcAlphaBitDepth=%u", name, c.a, c.ax, c.depth));
    expected.push_back(test::format("1: %s: dst=0x%x dstStride=4 dstx=%u", name, c.d, c.dstx));
    expected.push_back(test::format("1: %s: dstAlpha=0x%x dstAlphaStride=4 dstAlphax=%u", name, c.dpa, c.dax));
    expected.push_back(test::format("1: %s: globalAlpha=%u width=%u height=2", name, c.global, c.width));
    if (c.unsupported) {
      expected.push_back(test::format("1: %s: useTransCol=0 transCol=0", name));
      expected.push_back(test::format("1: Unsupported parameters for %s API", name));
    } else {
      expected.push_back(test::format("1: Invalid parameters for %s API", name));
    }
  }
  EXPECT_EQ(app_lines_with_severity(r), expected);
}

}  // namespace ndk
