// The size of a small notice window: its usual size, or more where the font needs more.
#pragma once

#include <QLabel>
#include <QSize>
#include <algorithm>

namespace gui {

// `usual` where the label's text fits in it with `around` to spare on each side and `above_below`
// above and below it; otherwise just large enough that no word is cut off.
inline QSize notice_size(const QLabel& label, QSize usual, int around, int above_below) {
  const QSize text = label.sizeHint();
  return {std::max(usual.width(), text.width() + 2 * around),
          std::max(usual.height(), text.height() + 2 * above_below)};
}

}  // namespace gui
