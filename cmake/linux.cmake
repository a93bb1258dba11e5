# The Linux build, which stands in for Windows where Windows is needed: its libraries, platform
# sources and the program's version note. Included by the top CMakeLists.txt, which reads the same
# for every platform; sets the same variables as cmake/windows.cmake:
#   LAUNCHER_PLATFORM_SOURCES, LAUNCHER_PLATFORM_LIBRARIES, LAUNCHER_PROGRAM_SOURCES,
#   LAUNCHER_BUILD_SCREENSHOTS, launcher_platform_program(<target>)
# and VERSION_NOTE_SOURCE, which the tests build into their version fixtures.

find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's libzip CMake package insists on its command-line tools; pkg-config needs none.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
find_package(LibXml2 REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

file(GLOB LAUNCHER_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/posix/*.cpp)
# The version note belongs in the program itself, not in the library.
set(VERSION_NOTE_SOURCE ${CMAKE_SOURCE_DIR}/src/platform/posix/version_note.cpp)
list(REMOVE_ITEM LAUNCHER_PLATFORM_SOURCES ${VERSION_NOTE_SOURCE})
set(LAUNCHER_PLATFORM_LIBRARIES libzip::zip LibXml2::LibXml2 PkgConfig::SODIUM)

set(LAUNCHER_PROGRAM_SOURCES ${VERSION_NOTE_SOURCE})
set(LAUNCHER_BUILD_SCREENSHOTS OFF)

function(launcher_platform_program target)
  target_compile_definitions(${target} PRIVATE LAUNCHER_VERSION_COMMAS=${LAUNCHER_VERSION_COMMAS})
endfunction()
