// SPDX-License-Identifier: MIT
// Filter graph manager double. Like the real one it holds a reference to each filter it contains
// and releases them when it is freed.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_GRAPH_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_GRAPH_H

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <string>
#include <vector>

#include "test_media_control.h"
#include "test_object.h"

class TestGraph final : public IGraphBuilder, public RefCounted {
 public:
  explicit TestGraph(std::string name) : RefCounted(std::move(name)) {}

  // Handed out for IMediaControl; null makes the graph refuse it.
  TestMediaControl* mediaControl = nullptr;
  // AddFilter's result by call number, S_OK beyond the list.
  std::vector<HRESULT> addFilterResults;
  // Connect's result for a pair of pins; S_OK when unset.
  std::function<HRESULT(IPin* output, IPin* input)> connectResult;
  // Runs inside RemoveFilter before the filter is taken out.
  std::function<void(IBaseFilter* filter)> onRemoveFilter;

  struct Member {
    IBaseFilter* filter;
    std::wstring name;
  };
  const std::vector<Member>& Members() const { return members_; }
  bool Contains(IUnknown* filter) const;
  // (output, input) of every Connect call, in order.
  std::vector<std::pair<IPin*, IPin*>> connectCalls;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  // IFilterGraph
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return Unexpected("EnumFilters"); }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override {
    return Unexpected("FindFilterByName");
  }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override {
    return Unexpected("ConnectDirect");
  }
  HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return Unexpected("Reconnect"); }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return Unexpected("Disconnect"); }
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return Unexpected("SetDefaultSyncSource"); }
  // IGraphBuilder
  HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) override;
  HRESULT STDMETHODCALLTYPE Render(IPin*) override { return Unexpected("Render"); }
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR, LPCWSTR) override { return Unexpected("RenderFile"); }
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override {
    return Unexpected("AddSourceFilter");
  }
  HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return Unexpected("SetLogFile"); }
  HRESULT STDMETHODCALLTYPE Abort() override { return Unexpected("Abort"); }
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override {
    return Unexpected("ShouldOperationContinue");
  }

 protected:
  void OnFreed() override;

 private:
  std::vector<Member> members_;
  size_t addFilterCalls_ = 0;
};

// The double's name for a pointer to one of the doubles, for the log.
std::string DoubleName(IUnknown* object);

#endif
