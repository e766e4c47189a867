/*
 * Starts and stops the server: start opens every transport, rebuilds the method table and then
 * lets each opened transport accept; any failure stops the transports opened so far and passes on,
 * leaving the server unstarted.
 */
#include "datasnap/server/ds_server.h"

#include "datasnap/server/builtin_classes.h"
#include "datasnap/server/tcp_transport.h"

namespace brevant::datasnap::server {

void DSServerClass::setServer(DSServer& server) { server.addServerClass(*this); }

DSServer::~DSServer() {
  if (started_) stop();
}

void DSServer::addTransport(DSTCPServerTransport& transport) { transports_.push_back(&transport); }

void DSServer::addServerClass(DSServerClass& serverClass) { serverClasses_.push_back(&serverClass); }

void DSServer::start() {
  if (started_) return;
  std::vector<DSTCPServerTransport*> opened;
  try {
    for (DSTCPServerTransport* transport : transports_) {
      transport->open();
      opened.push_back(transport);
    }
    // Rebuilt on each start, so a restart publishes the classes afresh; DSAdmin is handed a
    // reference to this very table.
    methods_ = PublishedMethods();
    methods_.publish(makeDSAdmin(methods_));
    methods_.publish(makeDSMetadata());
    for (DSServerClass* serverClass : serverClasses_) {
      PersistentClass published;
      if (serverClass->OnGetClass) serverClass->OnGetClass(*serverClass, published);
      // A server class whose OnGetClass is unset or leaves the class empty publishes nothing.
      if (published) methods_.publish(published);
    }
    for (DSTCPServerTransport* transport : opened) transport->startAccepting(methods_);
  } catch (...) {
    for (DSTCPServerTransport* transport : opened) transport->stop();
    throw;
  }
  started_ = true;
}

void DSServer::stop() {
  for (DSTCPServerTransport* transport : transports_) transport->stop();
  started_ = false;
}

}  // namespace brevant::datasnap::server
