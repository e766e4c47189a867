/*
 * Keeps one connection's verdict, user name and server-class instances; instanceOf finds or
 * creates an instance and close frees them from the back of the list.
 */
#include "datasnap/server/session.h"

#include "datasnap/server/method_table.h"

namespace brevant::datasnap::server {

Session::Session(std::u16string protocol, std::string remoteAddress, std::uint16_t remotePort)
    : protocol_(std::move(protocol)), remoteAddress_(std::move(remoteAddress)), remotePort_(remotePort) {}

Session::~Session() { close(); }

void Session::recordConnect(bool accepted, const std::u16string& userName) {
  // The latest verdict wins, while the name comes from the first named request: a rejected "A"
  // then an accepted "B" leaves the session authenticated with user name "A".
  authenticated_ = accepted;
  if (!userNameSet_ && !userName.empty()) {
    userName_ = userName;
    userNameSet_ = true;
  }
}

ServerClassInstance& Session::instanceOf(const ServerClass& serverClass) {
  // Every call comes here: the class object itself finds its instance without building a name.
  for (const Instance& entry : instances_) {
    if (entry.serverClass == &serverClass) return *entry.instance;
  }
  // A different class object with the same name, letters folded, shares the instance already made.
  std::u16string key = upperAscii(serverClass.name());
  for (Instance& entry : instances_) {
    if (entry.key == key) return *entry.instance;
  }
  instances_.push_back({&serverClass, std::move(key), serverClass.createInstance()});
  return *instances_.back().instance;
}

bool Session::hasInstanceOf(const std::u16string& className) const {
  const std::u16string key = upperAscii(className);
  for (const Instance& entry : instances_) {
    if (entry.key == key) return true;
  }
  return false;
}

void Session::close() noexcept {
  while (!instances_.empty()) instances_.pop_back();
}

}  // namespace brevant::datasnap::server
