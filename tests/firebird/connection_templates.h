#pragma once
// The connection parameter templates of the status connection and of the server methods module's
// connection, line by line as the components carry them before the database location and account are
// applied. The hosts own the real templates; these copies let the access layer be tested against them.

#include "settings/connection_params.h"

namespace brevant::testing {

inline settings::ConnectionParams statusConnectionTemplate() {
  return {"DriverName=Firebird", "Database=database.fdb", "RoleName=RoleName", "User_Name=sysdba",
          "Password=quiltbark",  "ServerCharSet=",         "SQLDialect=3",      "ErrorResourceFile=",
          "LocaleCode=0000",     "BlobSize=-1",            "CommitRetain=False", "WaitOnLocks=True",
          "IsolationLevel=ReadCommitted", "Trim Char=False"};
}

inline settings::ConnectionParams moduleConnectionTemplate() {
  return {"Database=database.fdb",
          "DriverUnit=Data.DBXFirebird",
          "DriverPackageLoader=TDBXDynalinkDriverLoader,DbxCommonDriver160.bpl",
          "DriverAssemblyLoader=Borland.Data.TDBXDynalinkDriverLoader,Borland.Data.DbxCommonDriver,"
          "Version=16.0.0.0,Culture=neutral,PublicKeyToken=91d62ebb5b0d1b1b",
          "MetaDataPackageLoader=TDBXFirebirdMetaDataCommandFactory,DbxFirebirdDriver160.bpl",
          "MetaDataAssemblyLoader=Borland.Data.TDBXFirebirdMetaDataCommandFactory,Borland.Data.DbxFirebirdDriver,"
          "Version=16.0.0.0,Culture=neutral,PublicKeyToken=91d62ebb5b0d1b1b",
          "GetDriverFunc=getSQLDriverINTERBASE",
          "LibraryName=dbxfb.dll",
          "LibraryNameOsx=libsqlfb.dylib",
          "VendorLib=fbclient.dll",
          "VendorLibWin64=fbclient.dll",
          "VendorLibOsx=/Library/Frameworks/Firebird.framework/Firebird",
          "User_Name=sysdba",
          "Password=quiltbark",
          "Role=RoleName",
          "MaxBlobSize=-1",
          "LocaleCode=0000",
          "IsolationLevel=ReadCommitted",
          "SQLDialect=3",
          "CommitRetain=False",
          "WaitOnLocks=True",
          "TrimChar=False",
          "BlobSize=-1",
          "ErrorResourceFile=",
          "RoleName=RoleName",
          "ServerCharSet=",
          "Trim Char=False"};
}

}  // namespace brevant::testing
