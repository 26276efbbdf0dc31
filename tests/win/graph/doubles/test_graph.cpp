// SPDX-License-Identifier: MIT
#include "test_graph.h"

#include <gtest/gtest.h>

// Keeps the filters a build adds, with one reference each, and logs adds, removals and connections
// under the doubles' names so that tests can check their order. The reference taken in AddFilter
// is given back by RemoveFilter or, for filters still inside when the graph's count reaches zero,
// by OnFreed.
std::string DoubleName(IUnknown* object) {
  if (object == nullptr) return "(null)";
  // A cross-cast: RefCounted is a sibling base of the COM interface, so the address has to be
  // found through the object's run-time type.
  const RefCounted* named = dynamic_cast<const RefCounted*>(object);
  return named != nullptr ? named->Name() : "(foreign)";
}

bool TestGraph::Contains(IUnknown* filter) const {
  for (const Member& member : members_) {
    // Compares addresses without asking for the COM identity, so a filter with several interfaces
    // matches only through its IBaseFilter base.
    if (static_cast<IUnknown*>(member.filter) == filter) return true;
  }
  return false;
}

HRESULT STDMETHODCALLTYPE TestGraph::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder) {
    *object = static_cast<IGraphBuilder*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IMediaControl && mediaControl != nullptr) {
    *object = static_cast<IMediaControl*>(mediaControl);
    // The reference goes to the control; the graph's own count does not change.
    mediaControl->AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  Log("AddFilter " + DoubleName(filter) + " as " + Narrow(name));
  // Counted before the checks, so failing calls use up an entry too: with {S_OK, E_FAIL} the
  // second call fails and the third gives S_OK.
  const size_t call = addFilterCalls_++;
  const HRESULT hr = call < addFilterResults.size() ? addFilterResults[call] : S_OK;
  if (FAILED(hr)) return hr;
  if (filter == nullptr) return E_POINTER;
  if (Contains(filter)) {
    ADD_FAILURE() << Name() << ": " << DoubleName(filter) << " added twice";
    return VFW_E_DUPLICATE_NAME;
  }
  filter->AddRef();
  members_.push_back({filter, name != nullptr ? name : L""});
  // Returns hr and not plain S_OK, so a success code such as VFW_S_DUPLICATE_NAME reaches the
  // caller with the filter added.
  return hr;
}

HRESULT STDMETHODCALLTYPE TestGraph::RemoveFilter(IBaseFilter* filter) {
  Log("RemoveFilter " + DoubleName(filter));
  if (onRemoveFilter) onRemoveFilter(filter);
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->filter == filter) {
      members_.erase(it);
      filter->Release();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT STDMETHODCALLTYPE TestGraph::Connect(IPin* output, IPin* input) {
  Log("Connect " + DoubleName(output) + " " + DoubleName(input));
  connectCalls.emplace_back(output, input);
  return connectResult ? connectResult(output, input) : S_OK;
}

void TestGraph::OnFreed() {
  std::vector<Member> members;
  // Emptied before the releases, so the graph no longer lists a filter whose reference is going
  // away.
  members.swap(members_);
  for (const Member& member : members) member.filter->Release();
}
