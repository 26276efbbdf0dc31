// SPDX-License-Identifier: MIT
// The platform's identifiers that the graph uses, and the project's own, against their published
// text form.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "capture_graph.h"
#include "graph_fixture.h"

namespace {

// Pairs an identifier with the text it must equal. value is a reference, so the table refers to
// the identifier object itself, which must outlive the table; the listed ones last as long as the
// program.
struct IdentifierCase {
  const char* name;
  const GUID& value;
  const wchar_t* text;
};

// Each text is in the braced form that CLSIDFromString parses, 38 characters long. A new
// identifier needs only a row here.
const IdentifierCase kIdentifiers[] = {
    {"CLSID_FilterGraph", CLSID_FilterGraph, L"{E436EBB3-524F-11CE-9F53-0020AF0BA770}"},
    {"IID_IGraphBuilder", IID_IGraphBuilder, L"{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"},
    {"CLSID_SystemDeviceEnum", CLSID_SystemDeviceEnum, L"{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}"},
    {"IID_ICreateDevEnum", IID_ICreateDevEnum, L"{29840822-5B84-11D0-BD3B-00A0C911CE86}"},
    {"IID_IBaseFilter", IID_IBaseFilter, L"{56A86895-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IKsPropertySet", IID_IKsPropertySet, L"{31EFAC30-515C-11D0-A9AA-00AA0061BE93}"},
    {"IID_IMediaControl", IID_IMediaControl, L"{56A868B1-0AD4-11CE-B03A-0020AF0BA770}"},
    {"ReceiverDeviceCategory", kReceiverDeviceCategory, L"{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}"},
    {"DumpFilterClass", kDumpFilterClsid, L"{7416B7A4-CC48-4784-AA45-76F93BE740CE}"},
    {"IDumpNotify", __uuidof(IDumpNotify), L"{4436C7E5-9700-44FA-ABCD-C0486501D2D9}"},
    {"RegisterPropertySet", kRegisterPropertySet, L"{A58FEE80-48F7-4CF1-A05F-869D1FAF763D}"},
};

// Derives from plain TestWithParam rather than the graph fixture, since parsing and comparing need
// no doubles, window or COM apartment.
class IdentifierTest : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierTest, MatchesItsTextForm) {
  const IdentifierCase& c = GetParam();
  GUID parsed = {};
  // Asserts rather than expects: after a failed parse, the comparison below would say nothing
  // about the identifier.
  ASSERT_EQ(S_OK, CLSIDFromString(c.text, &parsed)) << c.name;
  EXPECT_TRUE(IsEqualGUID(parsed, c.value)) << c.name;
}

// The row's name becomes the last part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Graph, IdentifierTest, ::testing::ValuesIn(kIdentifiers),
                         CaseName<IdentifierCase>);

}  // namespace
