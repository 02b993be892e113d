/*
 * Drives opening and closing: SetConnected compares the wanted state with GetConnected and runs
 * the subclass's DoConnect or DoDisconnect between the events. Registered datasets sit in
 * dataSets_ under free notification, so one that is destroyed drops out through Notification.
 */
#include "platform/db/connection.h"

#include <algorithm>

#include "platform/db/dataset.h"

namespace tb {

TCustomConnection::TCustomConnection(TComponent* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection() {
  for (TDataSet* ds : dataSets_) RemoveFreeNotification(ds);
  dataSets_.clear();
}

void TCustomConnection::SetConnected(bool value) {
  if (ComponentState().Contains(csLoading)) {
    streamedConnected_ = value;
    return;
  }
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    if (loginPrompt_) {
      std::string user, password;
      // The pair passes by reference through OnLogin and goes back to the subclass before
      // DoConnect, which can then use it. An exception in any step up to DoConnect skips
      // AfterConnect.
      GetLoginParams(user, password);
      DoLogin(user, password);
      SetLoginParams(user, password);
    }
    DoConnect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::DoLogin(std::string& userName, std::string& password) {
  if (OnLogin) OnLogin(*this, userName, password);
}

void TCustomConnection::GetLoginParams(std::string& userName, std::string& password) {
  userName.clear();
  password.clear();
}

void TCustomConnection::SetLoginParams(const std::string& userName, const std::string& password) {
  (void)userName;
  (void)password;
}

void TCustomConnection::Loaded() {
  // The base clears csLoading first; with it still set, SetConnected would only store the value
  // again.
  TComponent::Loaded();
  if (streamedConnected_) SetConnected(true);
}

void TCustomConnection::RegisterClient(TDataSet* client) {
  if (client == nullptr) return;
  // One entry per dataset, so UnRegisterClient can erase a single match.
  if (std::find(dataSets_.begin(), dataSets_.end(), client) != dataSets_.end()) return;
  dataSets_.push_back(client);
  FreeNotification(client);
}

void TCustomConnection::UnRegisterClient(TDataSet* client) {
  auto it = std::find(dataSets_.begin(), dataSets_.end(), client);
  if (it == dataSets_.end()) return;
  dataSets_.erase(it);
  RemoveFreeNotification(client);
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove)
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), component), dataSets_.end());
}

}  // namespace tb
