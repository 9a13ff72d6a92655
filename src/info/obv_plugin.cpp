// The entry of libquorvel-obv.so that info::openObvWindow (obv_window.h) looks up.
#include <type_traits>

#include "info/frm_obv.h"

extern "C" Q_DECL_EXPORT QWidget* quorvelOpenObvWindow(std::function<QUrl()> pageAddress,
                                                       double twipsPerPixel, QWidget* owner) {
  auto* window = new info::FrmObv(std::move(pageAddress), twipsPerPixel, owner);
  window->showMaximisedWindow();  // loads it; the resize that follows requests the page
  return window;
}

// The entry has the type the loader calls it by.
static_assert(std::is_same_v<decltype(&quorvelOpenObvWindow), info::ObvWindowEntry>);
