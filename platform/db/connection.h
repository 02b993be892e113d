// TCustomConnection: the base of database-connection components.
//
// Connected is GetConnected(); setting it runs DoConnect / DoDisconnect with the
// Before/After events around them. LoginPrompt makes a connect first call OnLogin with the user
// name and password parameters of the subclass (the subclass decides where they come from);
// without OnLogin and with LoginPrompt, a connection that needs a login and cannot get one is
// refused by the subclass. Datasets attached to the connection register as clients
// (RegisterClient) and appear in DataSets.
// Ownership: a component like any other; it does not own its datasets; a dataset that is
// destroyed leaves the list (free notification).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/classes.h"

namespace tb {

class TDataSet;
class TCustomConnection;

using TConnectionNotifyEvent = std::function<void(TCustomConnection& sender)>;
// Called before connecting with LoginPrompt; fills or checks user name and password.
using TLoginEvent =
    std::function<void(TCustomConnection& sender, std::string& userName, std::string& password)>;
using TConnectChangeEvent = std::function<void(TCustomConnection& sender, bool connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* owner);
  // Subclasses disconnect in their own destructor (DoDisconnect is theirs).
  ~TCustomConnection() override;
  std::string ClassName() const override { return "TCustomConnection"; }

  bool Connected() { return GetConnected(); }
  // True: BeforeConnect, (login when LoginPrompt), DoConnect, AfterConnect. False:
  // BeforeDisconnect, DoDisconnect, AfterDisconnect. Nothing when already in that state.
  // While csLoading only remembered (applied by Loaded).
  virtual void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool value) { loginPrompt_ = value; }

  // Datasets registered as clients, in registration order.
  int DataSetCount() const { return static_cast<int>(dataSets_.size()); }
  TDataSet* DataSets(int index) const { return dataSets_.at(static_cast<size_t>(index)); }
  virtual void RegisterClient(TDataSet* client);
  virtual void UnRegisterClient(TDataSet* client);

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  TLoginEvent OnLogin;

 protected:
  virtual bool GetConnected() { return false; }
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  // Runs OnLogin with the given values (subclasses pass their parameters).
  virtual void DoLogin(std::string& userName, std::string& password);
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The login values a connect passes to OnLogin (base: empty).
  virtual void GetLoginParams(std::string& userName, std::string& password);
  virtual void SetLoginParams(const std::string& userName, const std::string& password);

 private:
  bool loginPrompt_ = false;
  bool streamedConnected_ = false;
  std::vector<TDataSet*> dataSets_;  // not owned; free-notified
};

}  // namespace tb
