// SPDX-License-Identifier: MIT
#include "lirc_service.h"

#include <windows.h>

#include "lirc_protocol.h"

#ifndef QUORLIN_RCKEYS_VERSION
#error "QUORLIN_RCKEYS_VERSION is rckeys' version"
#endif

namespace {

// Keeps a LIRC server matched to the latest keymap and sends it a line for each named key. Apply
// decides whether to leave, stop, reload or restart the server, and OnKey uses what Apply set up.
// server_, config_ and repeats_ are set together and cleared together by Stop, so a non-null
// server_ means the other two can be used.
LircRemote Served(const LircConfig& config) { return {config.remote, config.buttons}; }

bool SameListener(const LircConfig& a, const LircConfig& b) {
  return a.address == b.address && a.port == b.port && a.clients == b.clients;
}

}  // namespace

LircService::~LircService() { Stop(); }

LircService::Applied LircService::Apply(const LircConfig* config) {
  Applied applied;
  usable_ = config != nullptr;
  // While the keymap has problems the server keeps its clients and sends nothing.
  if (config == nullptr) return applied;
  if (!config->enabled) {
    Stop();
    failure_.clear();
    return applied;
  }
  if (server_ && SameListener(*config_, *config)) {
    if (config_->repeatMs != config->repeatMs) repeats_ = std::make_unique<RepeatCounter>(config->repeatMs);
    config_ = *config;
    server_->Reload(Served(*config));
    return applied;
  }
  Stop();
  failure_.clear();
  LircListen listen;
  listen.address = config->address;
  listen.port = config->port;
  listen.clients = config->clients;
  std::string error;
  server_ = LircServer::Start(listen, Served(*config), "rckeys " QUORLIN_RCKEYS_VERSION, &error);
  if (!server_) {
    failure_ = error;
    applied.problem = "the LIRC server is off: " + error + "; the keys still do what the keymap says";
    return applied;
  }
  if (!server_->Serving()) {
    applied.problem = "the LIRC server is off: " + error + "; it tries again every " +
                      std::to_string(kLircRetryMs / 1000) + " s, and the keys still do what the keymap says";
  }
  config_ = *config;
  repeats_ = std::make_unique<RepeatCounter>(config->repeatMs);
  if (!IsLoopback(config->address)) {
    applied.opened = "the LIRC server's port " + FormatAddress(config->address, config->port) +
                     " is open to the network: other computers can connect to it";
  }
  return applied;
}

std::string LircService::OnKey(uint8_t key) {
  if (!server_ || !usable_ || !server_->Serving()) return {};
  const uint8_t repeat = repeats_->Next(key, GetTickCount64());
  const std::string& button = config_->buttons[key];
  if (button.empty()) return {};
  server_->Broadcast(FormatButtonLine(key, repeat, button, config_->remote));
  return button;
}

std::string LircService::Status() const {
  if (!server_) return failure_.empty() ? std::string() : "LIRC off: " + failure_;
  if (!server_->Serving()) return "LIRC off: " + server_->Problem();
  const unsigned clients = server_->Clients();
  std::string status = "LIRC " + FormatAddress(config_->address, config_->port);
  if (!IsLoopback(config_->address)) status += " (open to the network)";
  return status + ", " + std::to_string(clients) + (clients == 1 ? " client" : " clients");
}

unsigned LircService::Clients() const { return server_ ? server_->Clients() : 0; }

bool LircService::ClientsChanged() {
  const unsigned clients = Clients();
  const bool serving = server_ && server_->Serving();
  const bool changed = clients != shownClients_ || serving != shownServing_;
  shownClients_ = clients;
  shownServing_ = serving;
  return changed;
}

void LircService::Stop() {
  server_.reset();
  config_.reset();
  repeats_.reset();
}
