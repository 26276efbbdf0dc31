// SPDX-License-Identifier: MIT
// The wizard's steps and answers: each button once unless moved, the keymap's own buttons named,
// skips, Back, and what it learned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learn_session.h"

namespace {

using Learned = std::vector<LearnedBinding>;

// The tests below lean on this order: the first presses go to Up, Down and Left, and index 4 is
// OK.
TEST(LearnSession, AsksForEachActionInTurn) {
  std::vector<std::string> names;
  for (const LearnStep& step : kLearnSteps) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Up", "Down", "Left", "Right", "OK", "Back", "Volume up",
                                             "Volume down", "Mute", "Play/Pause", "Channel up",
                                             "Channel down", "0", "1", "2", "3", "4", "5", "6", "7",
                                             "8", "9"}));
}

TEST(LearnSession, ABoundButtonIsNamedAndMovesWhenPressedAgain) {
  LearnSession session;
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kBound);
  EXPECT_STREQ(session.Step().name, "Down");
  // The first press of a bound button only warns and stays on the step; a second one right after
  // it moves the button.
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kAlreadyBound);
  EXPECT_EQ(session.BoundTo(0x50), "Up");
  EXPECT_STREQ(session.Step().name, "Down");
  EXPECT_EQ(session.Press(0x51), LearnSession::Answer::kBound) << "another button keeps both";
  EXPECT_EQ(session.BoundTo(0x52), "");
  // The warning given at Down does not count at Left: the button is asked about afresh and moves
  // only at the next press. Up is then left without a button and out of Learned().
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kAlreadyBound);
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kMoved);
  EXPECT_EQ(session.Learned(), (Learned{{0x51, "VK_DOWN", "KEY_DOWN"}, {0x50, "VK_LEFT", "KEY_LEFT"}}));
}

TEST(LearnSession, TheKeymapsButtonsAreNamedUnlessTheirStepWasLearnedAgain) {
  // 0x26 is named after the step that sends VK_UP; no step has VK_F1, so 0x70 goes by the key's
  // own name.
  LearnSession session({{0x26, "VK_UP"}, {0x70, "VK_F1"}, {0x71, "none"}, {0x25, "VK_LEFT"}});
  EXPECT_EQ(session.BoundTo(0x26), "Up");
  EXPECT_EQ(session.BoundTo(0x70), "VK_F1");
  EXPECT_EQ(session.BoundTo(0x71), "") << "a button bound to nothing is free";
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kBound);
  EXPECT_EQ(session.BoundTo(0x26), "") << "Up has another button now";
  EXPECT_EQ(session.Press(0x70), LearnSession::Answer::kAlreadyBound);
  EXPECT_EQ(session.Press(0x70), LearnSession::Answer::kMoved);
  // The keymap has 0x25 on VK_LEFT, this step's own key, so one press binds it, and it is listed
  // as learned though its key stays the same.
  EXPECT_EQ(session.Press(0x25), LearnSession::Answer::kBound) << "Left's own button is not asked about";
  EXPECT_EQ(session.Learned(),
            (Learned{{0x50, "VK_UP", "KEY_UP"}, {0x70, "VK_DOWN", "KEY_DOWN"}, {0x25, "VK_LEFT", "KEY_LEFT"}}));
}

TEST(LearnSession, SkipAndBackAndTheLastStepEndsIt) {
  LearnSession session;
  session.Press(0x50);
  session.Press(0x51);
  session.Back();
  EXPECT_STREQ(session.Step().name, "Down");
  EXPECT_EQ(session.Learned(), (Learned{{0x50, "VK_UP", "KEY_UP"}})) << "Back forgets the step's button";
  // Back left the session at Down, index 1, so one pass for each remaining step ends it; 0x57 goes
  // to OK at index 4, and the skipped steps leave no entry.
  for (size_t i = 1; i < kLearnSteps.size(); ++i) {
    ASSERT_FALSE(session.Done());
    if (i == 4) {
      session.Press(0x57);
    } else {
      session.Skip();
    }
  }
  EXPECT_TRUE(session.Done());
  EXPECT_EQ(session.Learned(), (Learned{{0x50, "VK_UP", "KEY_UP"}, {0x57, "VK_RETURN", "KEY_OK"}}));
}

}  // namespace
