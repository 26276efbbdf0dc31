// SPDX-License-Identifier: MIT
#include "receiver_watch.h"

#include <dbt.h>

namespace {

// Where COM classes and device categories are registered for everyone and for the user, in both
// architectures' views (one and the same view on 32-bit Windows).
struct Place {
  HKEY root;
  const wchar_t* path;
  REGSAM view;
};
const Place kPlaces[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID", KEY_WOW64_32KEY},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID", KEY_WOW64_64KEY},
    {HKEY_CURRENT_USER, L"Software\\Classes", 0},
};

constexpr DWORD kChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

}  // namespace

ReceiverWatch::ReceiverWatch(HWND window, UINT registryMessage) : window_(window), message_(registryMessage) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // A card's driver adds its receiver under a class of its own: every class is heard.
  devices_ = RegisterDeviceNotificationW(window_, &filter,
                                         DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  for (const Place& place : kPlaces) {
    Watched watched;
    if (RegOpenKeyExW(place.root, place.path, 0, KEY_NOTIFY | place.view, &watched.key) != ERROR_SUCCESS) continue;
    watched.changed.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!watched.changed) {
      RegCloseKey(watched.key);
      continue;
    }
    watched_.push_back(std::move(watched));
  }
  for (Watched& watched : watched_) {
    RegNotifyChangeKeyValue(watched.key, TRUE, kChanges, watched.changed.get(), TRUE);
    if (!RegisterWaitForSingleObject(&watched.wait, watched.changed.get(), &ReceiverWatch::Changed, this, INFINITE,
                                     WT_EXECUTEDEFAULT)) {
      watched.wait = nullptr;
    }
  }
}

ReceiverWatch::~ReceiverWatch() {
  for (Watched& watched : watched_) {
    // Waits for a callback that runs now, so that none comes after.
    if (watched.wait != nullptr) UnregisterWaitEx(watched.wait, INVALID_HANDLE_VALUE);
    RegCloseKey(watched.key);
  }
  if (devices_ != nullptr) UnregisterDeviceNotification(devices_);
}

void ReceiverWatch::Rearm() {
  for (Watched& watched : watched_) RegNotifyChangeKeyValue(watched.key, TRUE, kChanges, watched.changed.get(), TRUE);
}

void CALLBACK ReceiverWatch::Changed(void* context, BOOLEAN) {
  auto* watch = static_cast<ReceiverWatch*>(context);
  PostMessageW(watch->window_, watch->message_, 0, 0);
}
