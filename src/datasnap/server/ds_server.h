#pragma once
// DSServer and DSServerClass: the remote-call server and the server class that publishes an application
// class on it.
//
// Starting: each transport binds its sockets and readies its workers; then the table of published methods is
// built (DSAdmin and DSMetadata first, then each server class, whose OnGetClass is asked once for its
// implementation class); then the transports accept. If a step fails, the transports started so far are
// stopped and the failure passes on. Stopping stops the transports (clients disconnected, workers ended,
// session instances freed), then the server.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datasnap/server/method_table.h"
#include "datasnap/server/server_class.h"

namespace brevant::datasnap::server {

class DSTCPServerTransport;
class DSServer;

// The class a server class publishes (a TPersistentClass in the platform's terms).
using PersistentClass = std::shared_ptr<const ServerClass>;

class DSServerClass {
 public:
  std::string LifeCycle = "Session";  // one instance per client connection
  // (DSServerClass, PersistentClass): sets the class to publish.
  std::function<void(DSServerClass& serverClass, PersistentClass& persistentClass)> OnGetClass;

  // Registers the server class with `server`.
  void setServer(DSServer& server);
};

class DSServer {
 public:
  DSServer() = default;
  ~DSServer();  // stop() when still started; the transports must still exist then
  DSServer(const DSServer&) = delete;
  DSServer& operator=(const DSServer&) = delete;

  bool AutoStart = true;
  int ChannelQueueSize = 100;
  int ChannelResponseTimeout = 30000;  // milliseconds

  void addTransport(DSTCPServerTransport& transport);
  void addServerClass(DSServerClass& serverClass);

  void start();
  void stop();
  bool started() const { return started_; }

  const PublishedMethods& publishedMethods() const { return methods_; }

 private:
  std::vector<DSTCPServerTransport*> transports_;
  std::vector<DSServerClass*> serverClasses_;
  PublishedMethods methods_;
  bool started_ = false;
};

}  // namespace brevant::datasnap::server
