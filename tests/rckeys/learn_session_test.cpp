// The wizard's steps and answers: each button once, skips, and the entries it writes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "learn_session.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(LearnSession, AsksForEachActionInTurn) {
  std::vector<std::string> names;
  for (const LearnStep& step : kLearnSteps) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Up", "Down", "Left", "Right", "OK", "Back", "Volume up",
                                             "Volume down", "Mute", "Play/Pause", "Channel up",
                                             "Channel down", "0", "1", "2", "3", "4", "5", "6", "7",
                                             "8", "9", "Power"}));
}

TEST(LearnSession, ABoundButtonIsRefusedAndTheStepStays) {
  LearnSession session;
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kBound);
  EXPECT_STREQ(session.Step().name, "Down");
  EXPECT_EQ(session.Press(0x50), LearnSession::Answer::kAlreadyBound);
  EXPECT_STREQ(session.BoundTo(0x50), "Up");
  EXPECT_STREQ(session.Step().name, "Down");
  EXPECT_EQ(session.Press(0x51), LearnSession::Answer::kBound);
  EXPECT_EQ(session.BoundTo(0x52), nullptr);
  EXPECT_EQ(session.Entries(), (Entries{{"0x50", "VK_UP"}, {"0x51", "VK_DOWN"}}));
}

TEST(LearnSession, SkippedStepsBindNothingAndTheLastStepEndsIt) {
  LearnSession session;
  for (size_t i = 0; i + 1 < kLearnSteps.size(); ++i) {
    ASSERT_FALSE(session.Done());
    if (i == 4) {
      session.Press(0x57);
    } else {
      session.Skip();
    }
  }
  EXPECT_STREQ(session.Step().name, "Power");
  session.Press(0x0C);
  EXPECT_TRUE(session.Done());
  EXPECT_EQ(session.Entries(), (Entries{{"0x57", "VK_RETURN"}, {"0x0C", "alt+VK_F4"}}));
}

}  // namespace
