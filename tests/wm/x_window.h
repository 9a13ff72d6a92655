#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace app::testing {

// What the window manager says of a top-level window, read with xprop from the X server.
inline QString xProperty(const QWidget& window, const char* property) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                        QString::fromLatin1(property)});
  if (!xprop.waitForFinished(5000)) return {};
  return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

inline bool isMaximisedByWindowManager(const QWidget& window) {
  const QString state = xProperty(window, "_NET_WM_STATE");
  return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
         state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// The window a WM_TRANSIENT_FOR hint names, if the window has one.
inline std::optional<unsigned long> transientFor(const QWidget& window) {
  const QString text = xProperty(window, "WM_TRANSIENT_FOR");
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toULong(nullptr, 16);
}

// The frame the window manager put around the window: left, right, top, bottom (device pixels).
inline std::optional<QList<int>> frameExtents(const QWidget& window) {
  const QString text = xProperty(window, "_NET_FRAME_EXTENTS");
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals < 0) return std::nullopt;
  QList<int> sides;
  for (const QString& side : text.mid(equals + 1).split(QLatin1Char(',')))
    sides.append(side.trimmed().toInt());
  if (sides.size() != 4) return std::nullopt;
  return sides;
}

// Where the window stands in the window manager's stacking order, counted from the bottom
// (_NET_CLIENT_LIST_STACKING); -1 when it is not listed. `stacking` is that list as xprop
// prints it (stackingList()).
inline QString stackingList() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  if (!xprop.waitForFinished(5000)) return {};
  return QString::fromLatin1(xprop.readAllStandardOutput());
}
inline qsizetype stackingPosition(const QString& stacking, const QWidget& window) {
  return stacking.indexOf(QStringLiteral("0x%1").arg(window.winId(), 0, 16));
}

}  // namespace app::testing

namespace app::testing {

// The window's own size (without the frame) as the X server has it, in device pixels.
inline std::optional<QSize> xWindowSize(const QWidget& window) {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"),
                 {QStringLiteral("-id"), QString::number(window.winId())});
  if (!xwininfo.waitForFinished(5000)) return std::nullopt;
  const QString text = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
  const auto number = [&](const char* label) {
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  const int width = number("Width");
  const int height = number("Height");
  if (width < 0 || height < 0) return std::nullopt;
  return QSize(width, height);
}

// The outer size, frame included, as the X server and the window manager have it.
inline std::optional<QSize> xOuterSize(const QWidget& window) {
  const std::optional<QSize> inner = xWindowSize(window);
  const std::optional<QList<int>> frame = frameExtents(window);
  if (!inner || !frame) return std::nullopt;
  return QSize(inner->width() + (*frame)[0] + (*frame)[1],
               inner->height() + (*frame)[2] + (*frame)[3]);
}

// `clicks` presses of the left button at `at` of `widget`, made by the X server's test
// extension (xdotool): real input, whose time the window manager sees, as a user's clicks. Qt's
// synthetic events carry no X time, so a window manager that prevents focus stealing may refuse
// the activation that such a click asks for. Waits until the presses are sent.
inline bool xClick(const QWidget& widget, QPoint at, int clicks = 1) {
  const QPoint device = widget.mapToGlobal(at) * widget.devicePixelRatioF();
  QProcess xdotool;
  xdotool.start(
      QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y()),
       QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
  return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

}  // namespace app::testing
