# Third-party dependencies, all from Debian's packages.
#
# The Windows cross-build cannot use /usr/include as a whole (glibc's headers break mingw), and Debian ships
# no mingw builds of these libraries. Header-only libraries therefore reach it through a private folder that
# holds links to just their own headers.

add_library(brevant_third_party_headers INTERFACE)

# Firebird's client API is header-only too (the library itself is loaded at run time).
set(BREVANT_HEADER_ONLY_LIBS asio asio.hpp nlohmann CLI firebird ibase.h iberror.h)

if(WIN32)
  set(private_include ${CMAKE_BINARY_DIR}/third_party_include)
  file(MAKE_DIRECTORY ${private_include})
  foreach(entry IN LISTS BREVANT_HEADER_ONLY_LIBS)
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh --windows")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${private_include}/${entry} SYMBOLIC)
  endforeach()
  target_include_directories(brevant_third_party_headers SYSTEM INTERFACE ${private_include})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  foreach(entry IN LISTS BREVANT_HEADER_ONLY_LIBS)
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
    endif()
  endforeach()
endif()

find_package(Threads REQUIRED)
