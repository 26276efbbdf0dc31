// SPDX-License-Identifier: MIT
// Taking the graph down: by a teardown, by a second build, by an abandon and by destroying it.
#include <gtest/gtest.h>

#include <QuorlinPCIRC.h>

#include "graph_fixture.h"
#include "pulse_encoder.h"

namespace {

TEST_F(CaptureGraphTest, CloseWithoutOpenTouchesNoGraph) {
  EXPECT_EQ(S_OK, Close());
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(DoubleLog::Events().empty());
  EXPECT_EQ(0, world.graphClass.createCalls);
}

TEST_F(CaptureGraphTest, CloseRemovesBothFiltersThenReleasesReceiverDumpAndGraph) {
  ASSERT_EQ(S_OK, Open());
  DoubleLog::Clear();

  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(DoubleLog::InOrder({"graph: RemoveFilter receiver", "graph: RemoveFilter dump",
                                  "receiver: freed", "dump: freed", "graph: freed"}));
  EXPECT_FALSE(IsWindow(Notify().GetWindow()));
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, TeardownForgetsTheReceiverBeforeRemovingFilters) {
  ASSERT_EQ(S_OK, Open());
  TestFilter& dump = world.Dump();
  int requests = 0;
  world.receiver.propertyRequest = [&](bool, REFGUID, DWORD, BYTE*, DWORD, BYTE*, DWORD) {
    ++requests;
    return S_OK;
  };
  // A dump filter may still deliver a buffer while it is being taken out of the graph.
  const PulseBuffer samples = EncodePulseCode(0x00FF2A00);
  const HWND window = Notify().GetWindow();
  int removals = 0;
  world.Graph().onRemoveFilter = [&](IBaseFilter*) {
    ++removals;
    EXPECT_EQ(nullptr, Notify().GetPropertySet());
    EXPECT_EQ(0u, Notify().GetNotifyMessage());
    // Released already: the notification interface; still held: the graph's and the back-end's.
    EXPECT_EQ(2, dump.References());
    SendMessageA(window, static_cast<UINT>(kWorldNotifyMessage), reinterpret_cast<WPARAM>(samples.data()),
                 static_cast<LPARAM>(samples.size()));
  };

  EXPECT_EQ(S_OK, capture->TeardownGraph());
  EXPECT_EQ(2, removals);
  EXPECT_EQ(0, requests);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_REMOTE_KEY, WM_REMOTE_KEY, PM_REMOVE));
  EXPECT_TRUE(world.AllReleased());
  EXPECT_EQ(S_OK, Close());
}

TEST_F(CaptureGraphTest, CloseTwiceIsHarmless) {
  ASSERT_EQ(S_OK, Open());
  EXPECT_EQ(S_OK, Close());
  DoubleLog::Clear();
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(DoubleLog::Events().empty());
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, SecondOpenTearsTheFirstGraphDownBeforeBuilding) {
  TestGraph& second = world.AddGraph();
  TestFilter& secondDump = world.AddDump();
  ASSERT_EQ(S_OK, Open());
  ASSERT_EQ(S_OK, Open());

  EXPECT_TRUE(DoubleLog::InOrder({"control: Run", "graph: RemoveFilter receiver", "graph: RemoveFilter dump",
                                  "dump: freed", "graph: freed", "graphClass: CreateInstance",
                                  "graph2: AddFilter receiver as RemoteContrlFilter",
                                  "graph2: AddFilter dump2 as RemoteContrlDumpFilter", "control2: Run"}));
  EXPECT_TRUE(CaptureWorld::Released(world.Graph(0)));
  EXPECT_TRUE(CaptureWorld::Released(world.Dump(0)));
  ASSERT_EQ(1u, secondDump.notifyWindows.size());
  EXPECT_EQ(Notify().GetWindow(), secondDump.notifyWindows[0]);
  EXPECT_EQ(2u, second.Members().size());

  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, SecondOpenAfterAFailedOneClearsWhatItLeft) {
  world.Graph().addFilterResults = {S_OK, E_OUTOFMEMORY};
  world.AddGraph();
  world.AddDump();
  EXPECT_EQ(E_OUTOFMEMORY, Open());
  EXPECT_EQ(S_OK, Open());
  EXPECT_TRUE(CaptureWorld::Released(world.Graph(0)));
  EXPECT_TRUE(CaptureWorld::Released(world.Dump(0)));
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, DestructionReleasesEverythingWithoutEmptyingTheGraph) {
  ASSERT_EQ(S_OK, Open());
  const HWND window = Notify().GetWindow();
  DoubleLog::Clear();

  capture.reset();
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter receiver"));
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter dump"));
  EXPECT_TRUE(world.AllReleased());
  // The window is not the graph's; the host's UnInitRemoteControl would have destroyed it.
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

TEST_F(CaptureGraphTest, DestructionReleasesDumpReceiverNotifyThenGraph) {
  ASSERT_EQ(S_OK, Open());
  const HWND window = Notify().GetWindow();
  DoubleLog::Clear();
  DoubleLog::LogEveryRelease(true);
  capture.reset();
  DoubleLog::LogEveryRelease(false);
  // The dump filter's second release is its notification interface.
  EXPECT_TRUE(DoubleLog::InOrder({"dump: Release", "receiver: Release", "dump: Release", "graph: Release",
                                  "graph: freed"}));
  EXPECT_EQ("dump: Release", DoubleLog::Events().front());
  DestroyWindow(window);
}

// An abandon, as at an unload while started, forgets the receiver first, as a teardown does, so a
// notification still on its way makes no request of a filter that its graph may release any time.
struct AbandonCase {
  const char* name;
  CaptureGraph::Abandon how;
};

class AbandonGraphTest : public CaptureGraphTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(AbandonGraphTest, ForgetsTheReceiverFirstAndNeverEmptiesTheGraph) {
  ASSERT_EQ(S_OK, Open());
  DoubleLog::Clear();

  capture->AbandonGraph(GetParam().how);
  EXPECT_EQ(nullptr, Notify().GetPropertySet());
  EXPECT_EQ(0u, Notify().GetNotifyMessage());
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter receiver"));
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter dump"));

  if (GetParam().how == CaptureGraph::Abandon::kReleaseLater) {
    EXPECT_TRUE(world.AllReleasedWithin(5000)) << "each reference is released on a thread of its own";
  } else {
    // What the process keeps: the graph, both filters and the notification interface.
    EXPECT_FALSE(world.AllReleased());
    static_cast<IGraphBuilder*>(&world.Graph())->Release();
    static_cast<IBaseFilter*>(&world.receiver)->Release();
    static_cast<IBaseFilter*>(&world.Dump())->Release();
    static_cast<IDumpNotify*>(&world.Dump())->Release();
  }
  EXPECT_EQ(S_OK, Close()) << "nothing is left to release twice";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AbandonGraphTest,
    ::testing::Values(AbandonCase{"ReleaseLater", CaptureGraph::Abandon::kReleaseLater},
                      AbandonCase{"LeaveToTheProcess", CaptureGraph::Abandon::kLeaveToTheProcess}),
    CaseName<AbandonCase>);

}  // namespace
