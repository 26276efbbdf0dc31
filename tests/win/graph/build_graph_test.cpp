// SPDX-License-Identifier: MIT
// Building and running the capture graph, and each way a build fails.
#include <gtest/gtest.h>

#include "graph_fixture.h"

// The module entry's, which this program does not link.
HINSTANCE g_module = nullptr;

namespace {

// The successful build that the failure cases depart from: the world as its constructor leaves it,
// with one device, one receiver output and one dump input.
TEST_F(CaptureGraphTest, OpenFindsConnectsAndRunsTheFilters) {
  ASSERT_EQ(S_OK, Open());

  const HWND window = Notify().GetWindow();
  ASSERT_NE(nullptr, window);
  TestGraph& graph = world.Graph();
  TestFilter& dump = world.Dump();
  ASSERT_EQ(1u, world.deviceEnum.categories.size());
  EXPECT_TRUE(IsEqualGUID(kReceiverDeviceCategory, world.deviceEnum.categories[0]));
  EXPECT_EQ(0u, world.deviceEnum.flags[0]);
  ASSERT_EQ(1u, world.moniker.boundInterfaces.size());
  EXPECT_TRUE(IsEqualGUID(IID_IBaseFilter, world.moniker.boundInterfaces[0]));
  ASSERT_EQ(1u, dump.notifyWindows.size());
  EXPECT_EQ(window, dump.notifyWindows[0]);
  // The dump double's answer to SetNotifyWindow is both result and message number: a failure code
  // ends the build, and any other value is passed on to the notification window as its message.
  EXPECT_EQ(static_cast<UINT>(kWorldNotifyMessage), Notify().GetNotifyMessage());
  // The cast selects the IKsPropertySet base of the receiver, since pointers to different bases of
  // one object can differ.
  EXPECT_EQ(static_cast<IKsPropertySet*>(&world.receiver), Notify().GetPropertySet());

  // The receiver is added first and the dump filter second; the member positions below rely on
  // that order.
  ASSERT_EQ(2u, graph.Members().size());
  EXPECT_EQ(static_cast<IBaseFilter*>(&world.receiver), graph.Members()[0].filter);
  EXPECT_EQ(L"RemoteContrlFilter", graph.Members()[0].name);
  EXPECT_EQ(static_cast<IBaseFilter*>(&dump), graph.Members()[1].filter);
  EXPECT_EQ(L"RemoteContrlDumpFilter", graph.Members()[1].name);
  ASSERT_EQ(1u, graph.connectCalls.size());
  EXPECT_EQ(static_cast<IPin*>(&world.receiver.Pin(0)), graph.connectCalls[0].first);
  EXPECT_EQ(static_cast<IPin*>(&dump.Pin(0)), graph.connectCalls[0].second);
  EXPECT_EQ(1, world.Control().runCalls);

  EXPECT_TRUE(DoubleLog::InOrder({
      "graphClass: CreateInstance", "deviceEnumClass: CreateInstance",
      "deviceEnum: CreateClassEnumerator", "devices: Next", "moniker: BindToObject",
      "dumpClass: CreateInstance", "dump: SetNotifyWindow",
      "graph: AddFilter receiver as RemoteContrlFilter", "graph: AddFilter dump as RemoteContrlDumpFilter",
      "receiver: EnumPins", "dump: EnumPins", "graph: Connect receiver.out0 dump.in0", "control: Run"}));

  // While the graph runs the back-end holds the graph, both filters and the dump filter's
  // notification interface, and nothing else: the graph holds each filter once more.
  EXPECT_TRUE(world.TransientsReleased());
  EXPECT_EQ(1, graph.References());
  // One reference from the back-end and one from the graph. The property set pointer kept by the
  // notification window adds none, or this would be 3.
  EXPECT_EQ(2, world.receiver.References());
  // The back-end counts twice here, for the filter and for its notification interface, and the
  // graph once: 2 + 1 = 3.
  EXPECT_EQ(3, dump.References());

  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

// An answer of the media control to Run, which Open must return unchanged.
struct RunCase {
  const char* name;
  HRESULT run;
};

class RunResultTest : public CaptureGraphTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunResultTest, IsTheResultOfOpen) {
  world.Control().runResult = GetParam().run;
  EXPECT_EQ(GetParam().run, Open());
  EXPECT_TRUE(world.TransientsReleased());
  // Close must succeed and release everything even where Run failed, because a failing Open leaves
  // the graph and filters to it.
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

// S_FALSE is a success code and must not be folded into S_OK: with it the graph has accepted Run
// but is still changing state.
const RunCase kRunCases[] = {
    {"Running", S_OK},
    {"StillChangingState", S_FALSE},
    {"Failing", E_UNEXPECTED},
};

INSTANTIATE_TEST_SUITE_P(Graph, RunResultTest, ::testing::ValuesIn(kRunCases), CaseName<RunCase>);

// One way for a build to fail: what the world does wrong, what Open returns, and whether the
// dump filter's creation was reached.
struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they change
  // is reached through the world passed in.
  void (*arrange)(CaptureWorld& world);
  HRESULT expected;
  // Counts attempts, not successes: a dump class that refuses creation still gives 1, while a
  // failure at an earlier step gives 0.
  int dumpCreations;
};

// The cases follow the order of the build steps. Failures to create the graph manager, the device
// enumerator or the class enumerator come out of Open with their own code. From an empty category
// to a receiver without property set the result is E_FAIL whatever the cause: a bind that fails
// with E_ACCESSDENIED is reported as E_FAIL. From the dump filter's creation on, a failing call's
// code is passed on again, and E_FAIL is left for the cases where no pair of pins gets connected.
const FailureCase kFailureCases[] = {
    {"GraphManagerNotCreated", [](CaptureWorld& w) { w.graphClass.createResult = E_OUTOFMEMORY; },
     E_OUTOFMEMORY, 0},
    {"DeviceEnumeratorNotCreated",
     [](CaptureWorld& w) { w.deviceEnumClass.createResult = REGDB_E_CLASSNOTREG; }, REGDB_E_CLASSNOTREG, 0},
    {"ClassEnumeratorFails", [](CaptureWorld& w) { w.deviceEnum.createResult = E_INVALIDARG; },
     E_INVALIDARG, 0},
    {"CategoryEmpty", [](CaptureWorld& w) { w.deviceEnum.createResult = S_FALSE; }, E_FAIL, 0},
    {"CategoryAnswersAnotherSuccess",
     [](CaptureWorld& w) {
       // A success code that is neither S_OK nor S_FALSE. A check with SUCCEEDED alone would let
       // it through, but the build must end with E_FAIL.
       w.deviceEnum.createResult = 2;
       w.deviceEnum.handOut = true;
     },
     E_FAIL, 0},
    {"NoDeviceInCategory", [](CaptureWorld& w) { w.devices.monikers.clear(); }, E_FAIL, 0},
    {"DeviceEnumerationFails", [](CaptureWorld& w) { w.devices.nextResult = E_UNEXPECTED; }, E_FAIL, 0},
    {"DeviceNotBound", [](CaptureWorld& w) { w.moniker.bindResult = E_ACCESSDENIED; }, E_FAIL, 0},
    {"ReceiverWithoutPropertySet", [](CaptureWorld& w) { w.receiver.offersPropertySet = false; },
     E_FAIL, 0},
    {"ReceiverRefusesPropertySetOddly",
     [](CaptureWorld& w) {
       w.receiver.offersPropertySet = false;
       // This code is not passed on: Open answers E_FAIL, as for the ordinary refusal above.
       w.receiver.propertySetRefusal = E_UNEXPECTED;
     },
     E_FAIL, 0},
    {"DumpFilterNotRegistered", [](CaptureWorld& w) { w.dumpClass.createResult = REGDB_E_CLASSNOTREG; },
     REGDB_E_CLASSNOTREG, 1},
    {"DumpFilterWithoutDumpNotify", [](CaptureWorld& w) { w.Dump().offersDumpNotify = false; },
     E_NOINTERFACE, 1},
    {"DumpFilterRefusesDumpNotifyOddly",
     [](CaptureWorld& w) {
       w.Dump().offersDumpNotify = false;
       // The same code as in the receiver's odd refusal, but here Open returns it unchanged.
       w.Dump().dumpNotifyRefusal = E_UNEXPECTED;
     },
     E_UNEXPECTED, 1},
    {"SetNotifyWindowFails", [](CaptureWorld& w) { w.Dump().notifyMessageResult = E_ACCESSDENIED; },
     E_ACCESSDENIED, 1},
    {"ReceiverNotAdded", [](CaptureWorld& w) { w.Graph().addFilterResults = {VFW_E_DUPLICATE_NAME}; },
     VFW_E_DUPLICATE_NAME, 1},
    {"DumpFilterNotAdded", [](CaptureWorld& w) { w.Graph().addFilterResults = {S_OK, E_OUTOFMEMORY}; },
     E_OUTOFMEMORY, 1},
    {"ReceiverPinsNotEnumerated", [](CaptureWorld& w) { w.receiver.enumPinsResult = E_OUTOFMEMORY; },
     E_OUTOFMEMORY, 1},
    {"ReceiverPinWithoutInfo", [](CaptureWorld& w) { w.receiver.Pin(0).queryPinInfoResult = E_UNEXPECTED; },
     E_UNEXPECTED, 1},
    {"DumpPinsNotEnumerated", [](CaptureWorld& w) { w.Dump().enumPinsResult = E_OUTOFMEMORY; },
     E_OUTOFMEMORY, 1},
    {"NoPairConnects",
     [](CaptureWorld& w) { w.Graph().connectResult = [](IPin*, IPin*) { return VFW_E_CANNOT_CONNECT; }; },
     E_FAIL, 1},
    {"OnlyReceiverOutputConnectedAlready",
     [](CaptureWorld& w) { w.receiver.Pin(0).peer = &w.Dump().Pin(0); }, E_FAIL, 1},
    {"GraphWithoutMediaControl", [](CaptureWorld& w) { w.Graph().mediaControl = nullptr; },
     E_NOINTERFACE, 1},
};

class BuildFailureTest : public CaptureGraphTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, ReturnsTheFailureAndLeavesNothingAfterClose) {
  const FailureCase& c = GetParam();
  // Must run before Open, since the doubles give their arranged answers during the build.
  c.arrange(world);

  EXPECT_EQ(c.expected, Open());
  EXPECT_EQ(c.dumpCreations, world.dumpClass.createCalls);
  // Whatever step fails, the graph must not have been started.
  EXPECT_EQ(0, world.Control().runCalls);
  // Enumerators, moniker, pins and media control must be free as soon as the build fails. The
  // graph and the filters may still be held; those are checked after Close.
  EXPECT_TRUE(world.TransientsReleased()) << "after the failed build";

  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased()) << "after Close";
}

INSTANTIATE_TEST_SUITE_P(Graph, BuildFailureTest, ::testing::ValuesIn(kFailureCases),
                         CaseName<FailureCase>);

// Calls BuildGraph directly, so the step of Open that makes the window is left out. The build
// still gets as far as creating the dump filter, then fails before the filter is told a window and
// before either filter enters the graph.
TEST_F(CaptureGraphTest, BuildWithoutNotificationWindowFailsBeforeSettingIt) {
  EXPECT_EQ(E_FAIL, capture->BuildGraph());
  EXPECT_EQ(1, world.dumpClass.createCalls);
  EXPECT_TRUE(world.Dump().notifyWindows.empty());
  EXPECT_TRUE(world.Graph().Members().empty());
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, FailedSecondAddFilterTakesTheReceiverOutAgain) {
  // The results answer the AddFilter calls in order: the receiver is accepted, the dump filter
  // refused.
  world.Graph().addFilterResults = {S_OK, E_OUTOFMEMORY};
  EXPECT_EQ(E_OUTOFMEMORY, Open());
  EXPECT_TRUE(DoubleLog::InOrder({"graph: AddFilter receiver as RemoteContrlFilter",
                                  "graph: AddFilter dump as RemoteContrlDumpFilter",
                                  "graph: RemoveFilter receiver"}));
  // Checked before Close, so it is the failed build itself that took the receiver out.
  EXPECT_TRUE(world.Graph().Members().empty());
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(CaptureGraphTest, FiltersOfAnUnconnectableReceiverStayInTheGraphUntilClose) {
  // Giving the receiver's only output a peer makes it look connected. No free output is left, so
  // Connect is not called at all.
  world.receiver.Pin(0).peer = &world.Dump().Pin(0);
  EXPECT_EQ(E_FAIL, Open());
  EXPECT_TRUE(world.Graph().connectCalls.empty());
  // Unlike a failed AddFilter, failed pairing does not undo the additions; Close removes both
  // filters, the receiver first.
  EXPECT_EQ(2u, world.Graph().Members().size());
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(DoubleLog::InOrder({"graph: RemoveFilter receiver", "graph: RemoveFilter dump"}));
  EXPECT_TRUE(world.AllReleased());
}

// That message zero is then no notification is tested with the notification window.
TEST_F(CaptureGraphTest, NotifyMessageZeroIsSuccessAndSetAsIs) {
  // Zero is also S_OK, so the build cannot take it for a failure: it goes on to Run and hands 0 to
  // the notification window.
  world.Dump().notifyMessageResult = 0;
  ASSERT_EQ(S_OK, Open());
  EXPECT_EQ(0u, Notify().GetNotifyMessage());
  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

}  // namespace
