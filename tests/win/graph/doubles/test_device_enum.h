// SPDX-License-Identifier: MIT
// System device enumerator double and the class enumerator it hands out.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_DEVICE_ENUM_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_DEVICE_ENUM_H

#include <windows.h>
#include <dshow.h>

#include <optional>
#include <vector>

#include "test_object.h"

// Yields its monikers in order, one reference each.
class TestClassEnum final : public IEnumMoniker, public RefCounted {
 public:
  explicit TestClassEnum(std::string name) : RefCounted(std::move(name)) {}

  std::vector<IMoniker*> monikers;
  // Answered by Next in place of yielding a moniker.
  std::optional<HRESULT> nextResult;

  // From the first moniker again, for the next CreateClassEnumerator.
  void Restart() { position_ = 0; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return Unexpected("Skip"); }
  HRESULT STDMETHODCALLTYPE Reset() override { return Unexpected("Reset"); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker**) override { return Unexpected("Clone"); }

 private:
  size_t position_ = 0;
};

class TestDeviceEnum final : public ICreateDevEnum, public RefCounted {
 public:
  TestDeviceEnum(std::string name, TestClassEnum* enumerator)
      : RefCounted(std::move(name)), enumerator_(enumerator) {}

  // What CreateClassEnumerator answers. The enumerator is handed out when handOut is true; by
  // default only with S_OK, as the system's enumerator does.
  HRESULT createResult = S_OK;
  std::optional<bool> handOut;

  std::vector<GUID> categories;
  std::vector<DWORD> flags;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator,
                                                  DWORD flags) override;

 private:
  TestClassEnum* enumerator_;
};

#endif
