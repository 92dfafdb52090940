// Reading a run's span blocks through their layout.
#include <stdexcept>
#include <string>

#include "footprint/runtime.h"

namespace footprint::runtime {

// Keeps only a pointer into the caller's array, so the spans must outlive the view. The layout is
// validated first, because the size check relies on its element count.
SpanView::SpanView(std::span<const RowSpan> spans, const SpanLayout& layout) : layout_(layout) {
  if (std::string why = ValidateSpanLayout(layout); !why.empty()) {
    throw std::invalid_argument("span layout: " + why);
  }
  if (spans.size() < static_cast<uint64_t>(layout.Elements())) {
    throw std::invalid_argument("the span array holds " + std::to_string(spans.size()) +
                                " elements; the layout needs " + std::to_string(layout.Elements()));
  }
  first_ = spans.data();
}

SpanView SceneResult::Blocks() const {
  if (!ok()) {
    throw std::invalid_argument(std::string("the result is not Ok (") + ToString(report.status) +
                                "): it has no spans to read");
  }
  // A scene without items may have an empty array, so emptiness is an error only when there are
  // items.
  if (itemCount > 0 && spans.empty()) {
    throw std::invalid_argument("the result holds no spans (they were moved out or cleared)");
  }
  return SpanView(spans, layout());
}

std::span<const RowSpan> SceneResult::Block(int32_t view, int32_t item) const {
  if (view < 0 || view >= viewCount || item < 0 || item >= itemCount || spans.empty()) {
    throw std::out_of_range("no block for view " + std::to_string(view) + ", item " +
                            std::to_string(item));
  }
  // Builds a view on each call, which checks the layout and array size again; the returned span
  // points into this result's own storage.
  return {SpanView(spans, layout()).Block(view, item), static_cast<size_t>(spansPerItem)};
}

RowSpan SceneResult::RowRange(int32_t view, int32_t item) const {
  return Block(view, item)[0];
}

RowSpan SceneResult::Row(int32_t view, int32_t item, int32_t r) const {
  if (r < 0 || r >= rows) throw std::out_of_range("no row " + std::to_string(r));
  // Element 0 of a block is what RowRange returns, so rows start one later: row 0 is element 1,
  // row 3 is element 4.
  return Block(view, item)[static_cast<size_t>(1 + r)];
}

}  // namespace footprint::runtime
