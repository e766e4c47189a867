#pragma once
// Identifiers of the program's resources, shared by the resource script and the code.

#define BREVANT_ID_SERVERS_PNG 201
#define BREVANT_ID_LOGO_PNG 202
