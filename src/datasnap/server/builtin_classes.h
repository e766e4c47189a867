#pragma once
// The two classes the server publishes beside the application's own:
//  - DSMetadata: GetDatabase, the one-row table that TSQLConnection reads right after connecting (also
//    reached by the unprepared execute of command type "Dbx.MetaData" with text "GetDatabase");
//  - DSAdmin: GetPlatformName (the connection test of TDSAdminClient) and the methods that list and describe
//    what the server publishes: ListClasses, ListMethods, DescribeClass, DescribeMethod (JSON values) and
//    GetServerClasses, GetServerMethods, GetServerMethodParameters (tables).
// GetDatabase and GetPlatformName are served without consulting the authorization handler.

#include <cstdint>
#include <memory>

#include "datasnap/server/method_table.h"
#include "datasnap/server/server_class.h"
#include "datasnap/wire/json_writer.h"

namespace brevant::datasnap::server {

// `published` must outlive the class; it is read only when a method runs, after the server has started.
std::shared_ptr<const ServerClass> makeDSAdmin(const PublishedMethods& published);
std::shared_ptr<const ServerClass> makeDSMetadata();

// GetDatabase's table: 17 columns (quote characters, command limits, product name "DataSnap" and version
// "2008", capability flags) and its one row.
ResultTable getDatabaseTable();

// The whole reply to GetDatabase on command handle `commandHandle` (810 bytes on a fresh connection's
// handle 0), as a Delphi DataSnap server sends it.
Bytes getDatabaseReply(std::int64_t commandHandle = 0);

}  // namespace brevant::datasnap::server
