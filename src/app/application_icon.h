#pragma once

#include <QIcon>
#include <QList>

namespace app {

// The sizes in pixels the application icon is drawn at.
const QList<int>& applicationIconSizes();

// Quorvel's icon with every size of applicationIconSizes(), from the PNGs compiled into the
// program (:/icons/quorvel-<size>.png).
QIcon applicationIcon();

}  // namespace app
