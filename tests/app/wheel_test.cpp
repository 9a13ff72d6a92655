/*
 * Sends wheel events to the chart panels of a main window and checks the window length, the view
 * shift, the status text and the number of panel draws. The cases stand in one table; each gets a
 * new window on the same quote file, triggers its menu items and then plays its turns in order.
 * Draws are checked after each turn, the rest once after the last.
 */
#include <QApplication>
#include <QWheelEvent>
#include <vector>

#include "window_fixture.h"

namespace app::testing {
namespace {

struct Wheel {
  int panel;
  QPoint angleDelta;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// kn and viewShift are expected after the last turn. viewShift is 0 at the newest bar and negative
// further back: two munM0 give -60, so one Shift turn forward ends at -30.
struct WheelCase {
  const char* name;
  std::vector<const char*> before;  // menu items triggered first
  std::vector<Wheel> turns;
  int kn;
  int viewShift;
  std::vector<bool> redrawn;  // after each turn: whether the three panels were drawn again
};

class WheelTest : public WindowTest {
 protected:
  void SetUp() override { writeFile("999999.txt", quoteBars(1000)); }

  int draws() const {
    int total = 0;
    for (int n = 0; n < 3; ++n) total += window->panel(n)->drawCount();
    return total;
  }

  void turn(const Wheel& wheel) {
    ChartPanel* panel = window->panel(wheel.panel);
    const QPointF at(panel->width() / 2.0, panel->height() / 2.0);
    QWheelEvent event(at, panel->mapToGlobal(at), QPoint(), wheel.angleDelta, Qt::NoButton,
                      wheel.modifiers, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the caller can compare the draw counters
    // at once.
    QApplication::sendEvent(panel, &event);
    // Turns that change nothing, such as those with Ctrl, must be accepted too.
    EXPECT_TRUE(event.isAccepted());
  }
};

TEST_F(WheelTest, ChoosesTheWindowLengthAndMovesTheViewOneStepPerNotch) {
  const QPoint up(0, 120), down(0, -120), left(120, 0), right(-120, 0);
  // Qt counts angleDelta in eighths of a degree, 120 being a usual notch. Fourteen deltas of 8
  // make 112 and draw nothing; the fifteenth reaches 120 and makes the step.
  const std::vector<Wheel> touchpad(15, Wheel{0, QPoint(0, 8)});
  std::vector<bool> touchpadRedrawn(14, false);
  touchpadRedrawn.push_back(true);
  const std::vector<WheelCase> cases = {
      {"away from the user: the next shorter length, as ↑", {}, {{0, up}}, 89, 0, {true}},
      {"towards the user: the next longer length, as ↓", {}, {{0, down}}, 233, 0, {true}},
      {"over the dispersion and the volume panels too",
       {},
       {{1, down}, {2, down}},
       377,
       0,
       {true, true}},
      {"a new length starts at the newest bar", {"munM0", "munM0"}, {{2, down}}, 233, 0, {true}},
      {"no shorter length than 89: nothing is drawn", {"munKN0"}, {{0, up}}, 89, 0, {false}},
      {"no longer length than 987", {"munKN5"}, {{1, down}}, 987, 0, {false}},
      {"half a notch waits for the other half",
       {},
       {{0, QPoint(0, 60)}, {0, QPoint(0, 60)}},
       89,
       0,
       {false, true}},
      {"a touchpad's small deltas make one step", {}, touchpad, 89, 0, touchpadRedrawn},
      {"two notches at once", {"munKN3"}, {{0, QPoint(0, 240)}}, 144, 0, {true}},
      {"Shift: back 30 bars, as Page Up", {}, {{0, up, Qt::ShiftModifier}}, 144, -30, {true}},
      {"Shift: forward 30 bars, as Page Down",
       {"munM0", "munM0"},
       {{1, down, Qt::ShiftModifier}},
       144,
       -30,
       {true}},
      {"Shift: forward at the newest bar does nothing",
       {},
       {{0, down, Qt::ShiftModifier}},
       144,
       0,
       {false}},
      {"the horizontal wheel: left moves back, right forward",
       {},
       {{2, left}, {2, left}, {2, right}},
       144,
       -30,
       {true, true, true}},
      {"Shift on the keypad counts as Shift",
       {},
       {{0, up, Qt::ShiftModifier | Qt::KeypadModifier}},
       144,
       -30,
       {true}},
      {"Ctrl and the wheel do nothing", {}, {{0, up, Qt::ControlModifier}}, 144, 0, {false}},
      {"Alt and the wheel do nothing", {}, {{0, left, Qt::AltModifier}}, 144, 0, {false}},
  };
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();  // a window of its own, with no part of a notch counted yet
    startWindow();
    // A failed assertion inside trigger leaves only trigger, so the turns below still run after
    // it.
    for (const char* item : c.before) trigger(item);
    // redrawn is indexed by turn below, so a shorter list would be read past its end.
    ASSERT_EQ(c.turns.size(), c.redrawn.size());
    for (std::size_t i = 0; i < c.turns.size(); ++i) {
      const int before = draws();
      turn(c.turns[i]);
      // A redraw adds one per panel, whichever panel got the turn. The double notch of 240 passes
      // from 377 over 233 to 144 and still adds only 3.
      EXPECT_EQ(draws() - before, c.redrawn[i] ? 3 : 0) << "turn " << i;
    }
    EXPECT_EQ(window->session().view().kn, c.kn);
    EXPECT_EQ(window->session().view().viewShift, c.viewShift);
    EXPECT_EQ(window->statusPanel(2), QStringLiteral("KN=%1").arg(c.kn));
  }
}

}  // namespace
}  // namespace app::testing
