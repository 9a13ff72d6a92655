#include "session/change.h"

#include <utility>

namespace session {

void Change::then(Change later) {
  draws.insert(draws.end(), later.draws.begin(), later.draws.end());
  if (later.caption) {
    // The whole caption shows the caption bar again: a bar shown before it is gone.
    if (!later.verdictOnly) bar.reset();
    verdictOnly = caption ? verdictOnly && later.verdictOnly : later.verdictOnly;
    caption = std::move(later.caption);
  }
  if (later.bar) bar = later.bar;
  if (later.crosshair) {
    crosshair = later.crosshair;
    hideCrosshair = false;
  }
  if (later.hideCrosshair) {
    hideCrosshair = true;
    crosshair.reset();
  }
  if (later.crosshairRow) crosshairRow = later.crosshairRow;
  keyWalk = keyWalk || later.keyWalk;
  loaded = loaded || later.loaded;
  if (later.failed()) failure = std::move(later.failure);
}

}  // namespace session
