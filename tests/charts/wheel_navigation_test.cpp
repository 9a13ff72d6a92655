/*
 * Checks the two stages that turn mouse wheel movement into chart commands. WheelAccumulator adds
 * up raw deltas and gives whole steps for the window length and the view; wheelCommands then turns
 * steps, with the current length and view shift, into a new length and a number of moves. Both are
 * tested from tables of named cases, the first with turns fed in sequence because parts of a notch
 * carry over.
 */
#include "charts/wheel_navigation.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

namespace charts {
namespace {

// One call of add. A positive deltaY is a turn away from the user, a positive deltaX one to the
// left; 120 makes a notch.
struct Turn {
  int deltaX, deltaY;
  bool shift;
};

struct TurnsCase {
  const char* name;
  std::vector<Turn> turns;
  std::vector<WheelSteps> steps;  // after each turn
};

TEST(WheelAccumulator, MakesOneStepPerNotchOnEachAxis) {
  const WheelSteps none;
  const WheelSteps shorter{1, 0}, longer{-1, 0}, back{0, 1}, forward{0, -1};
  // Fourteen deltas of 8 come to 112, short of a notch, so only the fifteenth, at 120, gives a
  // step.
  const std::vector<Turn> touchpad(15, Turn{0, 8, false});
  std::vector<WheelSteps> touchpadSteps(14, none);
  touchpadSteps.push_back(shorter);
  const std::vector<TurnsCase> cases = {
      {"a notch away from the user: a shorter window", {{0, 120, false}}, {shorter}},
      {"a notch towards the user: a longer window", {{0, -120, false}}, {longer}},
      {"two notches in one turn", {{0, 240, false}}, {{2, 0}}},
      {"a touchpad's small deltas add up to one notch", touchpad, touchpadSteps},
      {"what passes a notch is kept for the next",
       {{0, 100, false}, {0, 100, false}, {0, 30, false}, {0, 10, false}},
       {none, shorter, none, shorter}},
      {"turning back drops the part of a notch counted",
       {{0, 60, false}, {0, -60, false}, {0, -60, false}},
       {none, none, longer}},
      {"Shift and the wheel moves the view", {{0, 120, true}, {0, -120, true}}, {back, forward}},
      {"a Shift-held wheel the desktop made horizontal", {{120, 0, true}}, {back}},
      {"the horizontal wheel to the left moves back, to the right forward",
       {{120, 0, false}, {-120, 0, false}},
       {back, forward}},
      {"the two axes count apart",
       {{0, 60, false}, {60, 0, false}, {0, 60, false}, {60, 0, false}},
       {none, none, shorter, back}},
      {"Shift counts on the view's axis, not the length's",
       {{0, 60, false}, {0, 60, true}, {0, 60, true}},
       {none, none, back}},
      {"no turn at all", {{0, 0, false}, {0, 0, true}}, {none, none}},
      {"a delta no wheel gives runs a bounded number of steps",
       {{0, INT_MAX, false}, {INT_MIN, 0, false}},
       {{kMostWheelSteps, 0}, {0, -kMostWheelSteps}}},
  };
  for (const TurnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.turns.size(), c.steps.size());
    // A fresh accumulator for each case but one for all its turns, since the remainder matters:
    // 100 + 100 gives a step and keeps 80, then 30 and 10 complete the next 120.
    WheelAccumulator wheel;
    for (std::size_t i = 0; i < c.turns.size(); ++i) {
      const WheelSteps steps = wheel.add(c.turns[i].deltaX, c.turns[i].deltaY, c.turns[i].shift);
      EXPECT_EQ(steps.lengthSteps, c.steps[i].lengthSteps) << "turn " << i;
      EXPECT_EQ(steps.viewSteps, c.steps[i].viewSteps) << "turn " << i;
    }
  }
}

// A viewShift of 0 is the newest bar and a negative one counts bars back. An empty kn means
// nothing is loaded, and then no steps have an effect.
struct CommandsCase {
  const char* name;
  WheelSteps steps;
  std::optional<int> kn;
  int viewShift;
  WheelCommands expected;
};

TEST(WheelCommands, GiveTheWindowLengthAndTheMovesThatChangeTheView) {
  // An empty length means it stays as it is. The length is settled first and resets the view to
  // the newest bar, so from -60 a forward step with a new length moves nothing, while a back step
  // still gives -1.
  const std::optional<int> same;
  const std::vector<CommandsCase> cases = {
      {"shorter from 144", {1, 0}, 144, 0, {89, 0}},
      {"longer from 144", {-1, 0}, 144, -60, {233, 0}},
      {"shorter at the shortest", {1, 0}, 89, 0, {same, 0}},
      {"longer at the longest", {-1, 0}, 987, 0, {same, 0}},
      {"three shorter from 377", {3, 0}, 377, 0, {89, 0}},
      {"more steps than lengths stop at the end", {-9, 0}, 233, 0, {987, 0}},
      {"a length the menu does not offer", {1, 0}, 200, 0, {same, 0}},
      {"back from the newest bar", {0, 1}, 144, 0, {same, -1}},
      {"back twice", {0, 2}, 144, -30, {same, -2}},
      {"forward at the newest bar does nothing", {0, -1}, 144, 0, {same, 0}},
      {"forward from 10 bars back", {0, -1}, 144, -10, {same, 1}},
      {"forward runs only while it moves the view", {0, -5}, 144, -60, {same, 2}},
      {"a new length starts at the newest bar", {-1, -1}, 144, -60, {233, 0}},
      {"a new length, then back", {1, 1}, 144, -60, {89, -1}},
      {"nothing loaded", {1, 1}, std::nullopt, 0, {same, 0}},
  };
  for (const CommandsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wheelCommands(c.steps, c.kn, c.viewShift), c.expected);
  }
}

}  // namespace
}  // namespace charts
