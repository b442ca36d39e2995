# Every library the build looks for, each with the Debian package that brings it. They are all
# looked for here, before any folder, so a missing one stops the configure step with the package
# to install instead of failing later or building less. scripts/setup installs these packages;
# scripts/check-setup checks, from a build tree, that every library and header the build used
# comes from a package scripts/setup names (or one of their dependencies).
#
# The folders' own find_package/pkg_check_modules calls find the same packages again from the
# cache; a new library is added here first, with its package, and to scripts/setup.

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config was not found: install the Debian package pkg-config "
    "(scripts/setup installs every package the build needs).")
endif()

function(quarvel_missing what package)
  message(FATAL_ERROR "${what} was not found: install the Debian package ${package} "
    "(apt-get install --no-install-recommends ${package}; scripts/setup installs every package the build needs).")
endfunction()

# quarvel_require_package(NAME DEBIAN package [find_package arguments...])
macro(quarvel_require_package name)
  cmake_parse_arguments(_quarvel_req "" "DEBIAN" "" ${ARGN})
  find_package(${name} ${_quarvel_req_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${name}_FOUND)
    quarvel_missing("The CMake package ${name}" ${_quarvel_req_DEBIAN})
  endif()
endmacro()

# quarvel_require_modules(PREFIX DEBIAN package MODULES module...): pkg-config modules as the
# global target PkgConfig::PREFIX.
macro(quarvel_require_modules prefix)
  cmake_parse_arguments(_quarvel_req "" "DEBIAN" "MODULES" ${ARGN})
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${_quarvel_req_MODULES})
  if(NOT ${prefix}_FOUND)
    string(REPLACE ";" " " _quarvel_req_list "${_quarvel_req_MODULES}")
    quarvel_missing("The pkg-config module(s) ${_quarvel_req_list}" ${_quarvel_req_DEBIAN})
  endif()
endmacro()

# quarvel_require_library(VARIABLE NAME DEBIAN package): a library find_library must see.
macro(quarvel_require_library variable library)
  cmake_parse_arguments(_quarvel_req "" "DEBIAN" "" ${ARGN})
  find_library(${variable} ${library})
  if(NOT ${variable})
    quarvel_missing("The library lib${library}.so" ${_quarvel_req_DEBIAN})
  endif()
endmacro()

set(THREADS_PREFER_PTHREAD_FLAG ON)
quarvel_require_package(Threads DEBIAN libc6-dev)
quarvel_require_package(fmt DEBIAN libfmt-dev)
quarvel_require_package(spdlog DEBIAN libspdlog-dev)
quarvel_require_package(glm DEBIAN libglm-dev)
quarvel_require_package(nlohmann_json DEBIAN nlohmann-json3-dev)
quarvel_require_package(SQLite3 DEBIAN libsqlite3-dev)
quarvel_require_package(CURL DEBIAN libcurl4-openssl-dev)
quarvel_require_package(OpenSSL DEBIAN libssl-dev)
quarvel_require_package(SDL2 DEBIAN libsdl2-dev)
quarvel_require_modules(SODIUM DEBIAN libsodium-dev MODULES libsodium)
quarvel_require_modules(QUARVEL_BULLET DEBIAN libbullet-dev MODULES bullet)
quarvel_require_modules(QUARVEL_EPOXY DEBIAN libepoxy-dev MODULES epoxy)
quarvel_require_modules(QUARVEL_IMGUI DEBIAN libimgui-dev MODULES imgui)
quarvel_require_modules(QUARVEL_STB DEBIAN libstb-dev MODULES stb)
quarvel_require_modules(QUARVEL_CAIRO DEBIAN libcairo2-dev MODULES cairo fontconfig)
quarvel_require_modules(QUARVEL_OPENCV DEBIAN libopencv-dev MODULES opencv4)
# dlib's pkg-config file lists its BLAS and LAPACK as plain linker flags, which land before the
# objects that need them, so the AR library names the three libraries. dlib itself brings only
# the runtime libraries of BLAS and LAPACK (liblapack.so.3); the names the linker looks for
# (liblapack.so) come with the -dev packages.
quarvel_require_library(QUARVEL_DLIB_LIBRARY dlib DEBIAN libdlib-dev)
quarvel_require_library(QUARVEL_LAPACK_LIBRARY lapack DEBIAN liblapack-dev)
quarvel_require_library(QUARVEL_BLAS_LIBRARY blas DEBIAN libblas-dev)

if(QUARVEL_TESTS OR QUARVEL_BENCH)
  quarvel_require_package(tinyobjloader DEBIAN libtinyobjloader-dev)
  quarvel_require_modules(HTTPLIB DEBIAN libcpp-httplib-dev MODULES cpp-httplib)
endif()
if(QUARVEL_TESTS)
  quarvel_require_package(GTest DEBIAN "libgtest-dev libgmock-dev")
endif()
if(QUARVEL_BENCH)
  quarvel_require_package(benchmark DEBIAN libbenchmark-dev)
  quarvel_require_package(assimp DEBIAN libassimp-dev)
endif()
