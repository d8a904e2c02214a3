// Whether a point lies on a control.
#include <cstdint>

#include "assets/content_tables.h"
#include "gfx/blend.h"

namespace lumi {

bool hitTest(const Button& button, int row, int col) {
  if (button.enabled == 0) return false;
  // Differences in 64 bits, so far-away points cannot overflow.
  const std::int64_t dr = static_cast<std::int64_t>(row) - button.row;
  const std::int64_t dc = static_cast<std::int64_t>(col) - button.col;
  return dr >= 0 && dr < button.unlitImage.rows && dc >= 0 && dc < button.unlitImage.cols;
}

}  // namespace lumi
