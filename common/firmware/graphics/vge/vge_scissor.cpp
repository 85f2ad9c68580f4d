// The scissor region (OpenVG 1.1, section 7.1) as bands of surface rows.
#include "common/firmware/graphics/vge/vge_scissor.h"

#include <algorithm>
#include <atomic>

namespace vge {

namespace {

// Cuts the scissor rectangles into bands of surface rows, top to bottom, each with sorted spans
// that neither overlap nor touch, and hands them to drawing as a Clip. clip_for_drawing rebuilds
// the region only when the surface's version differs from the state's; otherwise the bands kept on
// the surface serve again. Version numbers skip zero, so a zero on the surface marks its region as
// not built. The Clip points into the surface's arrays, so a later rebuild invalidates it.
bool build_region(VGEContext* ctx, VGEDrawingSurface* s, const char* call) {
  const State& st = ctx->state;
  int32_t n = st.scissor_values / 4;
  s->clippedScissorRects.clear();
  s->scissorEvents.clear();
  s->currentSpanList.clear();
  if (!reserve(ctx, s->clippedScissorRects, std::max(n, 1), call) ||
      !reserve(ctx, s->currentSpanEvents, std::max(2 * n, 1), call))
    return false;
  Array<RowRect>& rects = s->clippedScissorRects;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* r = st.scissor_rects + 4 * i;
    if (r[2] <= 0 || r[3] <= 0) continue;
    RowRect rr = rows_of(s, r[0], r[1], r[2], r[3]);
    if (!rr.empty()) rects.push(rr);  // reserved above
  }
  uint32_t kept = rects.size();
  int32_t* edges = s->currentSpanEvents.data();
  uint32_t edge_count = 0;
  for (uint32_t i = 0; i < kept; ++i) edges[edge_count++] = rects[i].y0, edges[edge_count++] = rects[i].y1;
  std::sort(edges, edges + edge_count);
  edge_count = static_cast<uint32_t>(std::unique(edges, edges + edge_count) - edges);

  Array<ScissorBand>& bands = s->scissorEvents;
  // Rows 0 to 10 and 5 to 20 give edges 0, 5, 10, 20 and so three bands. No rectangle starts or
  // ends inside a band, so each covers it wholly or not at all.
  for (uint32_t e = 0; e + 1 < edge_count; ++e) {
    int32_t ya = edges[e], yb = edges[e + 1];
    // The spans of this band, appended after those of earlier bands.
    uint32_t first = s->currentSpanList.size();
    if (!reserve(ctx, s->currentSpanList, first + kept, call)) return false;
    ScissorSpan* spans = s->currentSpanList.data();
    // Spans are written past the list's size, which grows only when the band is kept; a band that
    // is empty or joins the previous one leaves its room to the next.
    uint32_t m = 0;
    for (uint32_t i = 0; i < kept; ++i)
      if (rects[i].y0 <= ya && rects[i].y1 >= yb) spans[first + m++] = {rects[i].x0, rects[i].x1};
    if (m == 0) continue;
    std::sort(spans + first, spans + first + m,
              [](const ScissorSpan& a, const ScissorSpan& b) { return a.x0 < b.x0; });
    uint32_t merged = 0;
    for (uint32_t k = 0; k < m; ++k) {
      ScissorSpan sp = spans[first + k];
      ScissorSpan* last = merged ? &spans[first + merged - 1] : nullptr;
      // Spans are half-open, so touching ones join too: [0, 4) and [4, 9) become [0, 9).
      if (last != nullptr && sp.x0 <= last->x1) {
        last->x1 = std::max(last->x1, sp.x1);
      } else {
        spans[first + merged++] = sp;
      }
    }
    // A band that continues the one above with the same spans extends it.
    if (!bands.empty()) {
      ScissorBand& prev = bands.back();
      if (prev.y1 == ya && prev.count == merged &&
          std::equal(spans + prev.first, spans + prev.first + merged, spans + first,
                     [](const ScissorSpan& a, const ScissorSpan& b) { return a.x0 == b.x0 && a.x1 == b.x1; })) {
        prev.y1 = yb;
        continue;
      }
    }
    if (!reserve(ctx, bands, bands.size() + 1, call)) return false;
    bands.push({ya, yb, first, merged});
    s->currentSpanList.resize(first + merged);  // within the room reserved above
  }
  s->scissorVersion = st.scissor_version;
  return true;
}

std::atomic<uint32_t> last_scissor_version{0};

}  // namespace

// Relaxed order is enough: only the number's uniqueness matters, and it holds until the counter
// wraps.
uint32_t new_scissor_version() {
  uint32_t v;
  do {
    v = last_scissor_version.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (v == 0);
  return v;
}

// Flips y from bottom-up to top-down rows: at surface height 100, y 10 and height 20 give rows 70
// to 90. The 64-bit sums keep large 32-bit inputs from overflowing.
RowRect rows_of(const VGEDrawingSurface* s, int64_t x, int64_t y, int64_t width, int64_t height) {
  int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + width, s->width);
  int64_t top = std::max<int64_t>(s->height - (y + height), 0);
  int64_t bottom = std::min<int64_t>(s->height - y, s->height);
  if (x1 <= x0 || bottom <= top) return RowRect{0, 0, 0, 0};
  return RowRect{static_cast<int32_t>(x0), static_cast<int32_t>(top), static_cast<int32_t>(x1),
                 static_cast<int32_t>(bottom)};
}

bool clip_for_drawing(const Current& cur, Clip* clip, const char* call) {
  VGEDrawingSurface* s = cur.surface;
  const State& st = cur.ctx->state;
  if (!st.scissoring) {
    *clip = Clip{RowRect{0, 0, s->width, s->height}, false, nullptr, 0, nullptr};
    return true;
  }
  if (s->scissorVersion != st.scissor_version && !build_region(cur.ctx, s, call)) {
    // The failed build has already cleared the old bands, so the next call must build again.
    s->scissorVersion = 0;
    return false;
  }
  const ScissorBand* bands = s->scissorEvents.data();
  const ScissorSpan* spans = s->currentSpanList.data();
  uint32_t count = s->scissorEvents.size();
  RowRect bounds{0, 0, 0, 0};
  if (count > 0) {
    // x starts inverted so that the first band sets both sides. With no bands the bounds stay
    // empty.
    bounds = {s->width, bands[0].y0, 0, bands[count - 1].y1};
    for (uint32_t b = 0; b < count; ++b) {
      bounds.x0 = std::min(bounds.x0, spans[bands[b].first].x0);
      bounds.x1 = std::max(bounds.x1, spans[bands[b].first + bands[b].count - 1].x1);
    }
  }
  *clip = Clip{bounds, true, bands, count, spans};
  return true;
}

}  // namespace vge
