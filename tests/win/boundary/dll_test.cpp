// SPDX-License-Identifier: MIT
// QuorlinPCIRC.dll as hosts load it: its exports, version resource, loading and unloading, and
// a start with Wine's own device enumerator, whose receiver category is empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_interface.h"
#include "capture_world.h"
#include "filter_contracts.h"
#include "library_window.h"
#include "test_host.h"
#include "loaded_library.h"

namespace {

// Looks at the DLL from outside, the way a host meets it: its export table, what loading and
// starting it makes, and the version resource in its file. Tests that run code hold a
// LoadedLibrary, whose destructor unloads the DLL at the end of the scope, and check for leftover
// references only after that. Where a start would create COM objects, class factories registered
// beforehand take the place of some or all of the real classes, so those registrations have to
// outlive the library. The version tests need no running code and work on a copy of the resource.
FARPROC Export(HMODULE module, const char* name) { return GetProcAddress(module, name); }
FARPROC Export(HMODULE module, WORD ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); }

TEST(DllExports, AreTheTwoFunctionsByNameAndByOrdinal) {
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  const HMODULE module = library.Module();
  EXPECT_NE(nullptr, Export(module, "InitRemoteControl"));
  EXPECT_EQ(Export(module, "InitRemoteControl"), Export(module, 1));
  EXPECT_NE(nullptr, Export(module, "UnInitRemoteControl"));
  EXPECT_EQ(Export(module, "UnInitRemoteControl"), Export(module, 2));
  EXPECT_EQ(nullptr, Export(module, 3));
  EXPECT_EQ(nullptr, Export(module, "InitRemoteControl@8"));
  EXPECT_EQ(nullptr, Export(module, "_InitRemoteControl@8"));
  EXPECT_EQ(nullptr, Export(module, "DllMain"));
}

// The inner block fixes the order of teardown: the library is unloaded first, then the key host
// goes, then the class registration. Only then can the factory's references be checked.
TEST(DllStart, WithoutReceiverDeviceFailsBeforeMakingTheDumpFilter) {
  ComApartment apartment;
  // Only the dump filter class is replaced; the graph manager and the device enumerator are Wine's.
  TestClassFactory dumpClass("dumpClass");
  {
    ClassRegistration registration(kDumpFilterClsid, &dumpClass);
    KeyHost host;
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(E_FAIL, library.Init(host.Handle(), 0));
    // No create call on the factory shows that the start gave up before it came to the dump
    // filter.
    EXPECT_EQ(0, dumpClass.createCalls);
    EXPECT_EQ(S_OK, library.UnInit());
    EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());
  }
  EXPECT_TRUE(CaptureWorld::Released(dumpClass));
}

// Run first in its process: loading and unloading alone registers no class and makes no window.
TEST(DllFirstLoad, LoadAndUnloadMakeNoWindowClassWindowOrObject) {
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  world.Register();
  {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // Window classes are looked up by module handle as well as name, so this has to be asked while
    // the library is still loaded.
    EXPECT_FALSE(GetClassInfoExA(library.Module(), fixed::kWindowClass, &windowClass));
    EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());
  }
  EXPECT_TRUE(DoubleLog::Events().empty());
  EXPECT_EQ(0, world.graphClass.createCalls + world.deviceEnumClass.createCalls + world.dumpClass.createCalls);
  world.Unregister();
  EXPECT_TRUE(world.AllReleased());
}

// Each round constructs and destroys its own LoadedLibrary, so the second start runs in a freshly
// loaded module. The extra graph and dump serve that round: round 0 is checked against Dump(0),
// round 1 against Dump(1).
TEST(DllLoading, WorksAgainAfterFreeLibrary) {
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  world.AddGraph();
  world.AddDump();
  world.Register();
  KeyHost host;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(S_OK, library.UnInit()) << "before any Init";
    EXPECT_EQ(S_OK, library.Init(host.Handle(), 0));
    ASSERT_EQ(1u, world.Dump(round).notifyWindows.size());
    EXPECT_TRUE(IsWindow(world.Dump(round).notifyWindows[0]));
    EXPECT_EQ(S_OK, library.UnInit());
    EXPECT_FALSE(IsWindow(world.Dump(round).notifyWindows[0]));
  }
  world.Unregister();
  EXPECT_TRUE(world.AllReleased());
}

struct VersionString {
  const char* name;
  const char* value;
};

// StringsReadBack compares these exactly, spaces and commas included. The two version strings
// carry the same four numbers as the fixed part, so a version change has to touch both tests.
const VersionString kVersionStrings[] = {
    {"Comments", ""},
    {"CompanyName", "Quorlin"},
    {"FileDescription", "Quorlin PCI Remote Control"},
    {"FileVersion", "1, 12, 22, 2006"},
    {"InternalName", "QuorlinPCIRC"},
    {"LegalCopyright", "Copyright (C) Quorlin"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "QuorlinPCIRC.dll"},
    {"PrivateBuild", ""},
    {"ProductName", "Quorlin PCI Remote Control"},
    {"ProductVersion", "1, 12, 22, 2006"},
    {"SpecialBuild", ""},
};

class DllVersionTest : public ::testing::Test {
 protected:
  // The library is loaded only to learn the full path of its file. It is unloaded again when SetUp
  // returns, and the tests read the copy in info.
  void SetUp() override {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    char path[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(library.Module(), path, MAX_PATH));
    EXPECT_STREQ("QuorlinPCIRC.dll", std::string(path).substr(std::string(path).rfind('\\') + 1).c_str());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_NE(0u, size);
    info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
  }

  // VerQueryValueA hands out pointers into this buffer, so it must keep its size and stay alive
  // while a test uses a result.
  std::vector<BYTE> info;
};

TEST_F(DllVersionTest, FixedPartNamesA32BitDllOfVersion1_12_22_2006) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  // MAKELONG takes the low word first, so version 1.12 is MAKELONG(12, 1), or 0x0001000C, and
  // 22.2006 is MAKELONG(2006, 22), or 0x001607D6.
  EXPECT_EQ(MAKELONG(12, 1), fixed->dwFileVersionMS);
  EXPECT_EQ(MAKELONG(2006, 22), fixed->dwFileVersionLS);
  EXPECT_EQ(MAKELONG(12, 1), fixed->dwProductVersionMS);
  EXPECT_EQ(MAKELONG(2006, 22), fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
  // Only the flag bits that the mask declares valid count; none of them, such as debug or
  // prerelease, may be set.
  EXPECT_EQ(0u, fixed->dwFileFlags & fixed->dwFileFlagsMask);
}

TEST_F(DllVersionTest, TranslationIsUsEnglishUnicode) {
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // Four bytes are exactly one pair of language and code page. Written as hex digits, the pair
  // 0x0409 and 0x04B0 gives the block name 040904B0 that StringsReadBack queries.
  ASSERT_EQ(4u, length);
  EXPECT_EQ(0x0409, translation[0]);
  EXPECT_EQ(0x04B0, translation[1]);
}

TEST_F(DllVersionTest, StringsReadBack) {
  for (const VersionString& entry : kVersionStrings) {
    SCOPED_TRACE(entry.name);
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + entry.name;
    char* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    // An empty string may be reported with length 0, and then the value pointer is not read.
    EXPECT_STREQ(entry.value, length == 0 ? "" : value);
  }
}

}  // namespace
