# The web build (emcmake cmake ... -C <cache>/web-deps.cmake): the same folders and sources,
# compiled to WebAssembly by emscripten. The libraries come from scripts/web-deps (built from
# Debian's source packages into its cache), the header-only ones from the -dev packages'
# headers; what the desktop takes from SDL2, libepoxy, libcurl, OpenSSL and cairo the browser
# shell in src/platform/web/ does through the browser. Only this build includes this file.

if(NOT QUARVEL_WEB_PREFIXES)
  message(FATAL_ERROR "The web build needs the libraries of scripts/web-deps: configure with "
    "-C \${QUARVEL_WEB_CACHE:-~/.cache/quarvel/web-deps}/web-deps.cmake (./web does).")
endif()

set(QUARVEL_TESTS OFF CACHE BOOL "" FORCE)
set(QUARVEL_BENCH OFF CACHE BOOL "" FORCE)
set(QUARVEL_WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)

# Find modules for the libraries the folders look for: each answers with the targets below.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/web)
# The toolchain searches only emscripten's sysroot; the cache's prefixes are absolute paths.
list(APPEND CMAKE_FIND_ROOT_PATH /)

# The headers of the header-only -dev packages, seen through a folder of their own (the rest of
# /usr/include is the host's C library, which must not be seen).
set(headers ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${headers})
foreach(dir glm nlohmann fmt spdlog stb)
  if(NOT EXISTS ${headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${headers}/${dir} SYMBOLIC)
  endif()
endforeach()

function(quarvel_web_interface name)
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
  endif()
  target_include_directories(${name} SYSTEM INTERFACE ${ARGN})
endfunction()

quarvel_web_interface(fmt::fmt ${headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
quarvel_web_interface(spdlog::spdlog ${headers})
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
quarvel_web_interface(glm::glm ${headers})
quarvel_web_interface(nlohmann_json::nlohmann_json ${headers})
# Done in the browser: nothing to link.
foreach(name SDL2::SDL2 CURL::libcurl OpenSSL::Crypto OpenSSL::SSL quarvel_web_none)
  quarvel_web_interface(${name})
endforeach()

# pkg-config: the cache's libraries, and for what the browser does, empty modules written here.
set(pc ${CMAKE_BINARY_DIR}/web-pkgconfig)
file(MAKE_DIRECTORY ${pc})
function(quarvel_web_pc name cflags)
  file(WRITE ${pc}/${name}.pc "Name: ${name}\nDescription: provided by the browser shell\nVersion: 1\nLibs:\nCflags: ${cflags}\n")
endfunction()
# OpenGL ES 3 (WebGL 2) behind the desktop's GL header.
quarvel_web_pc(epoxy "-isystem ${QUARVEL_WEB_DIR}/gl -DIMGUI_IMPL_OPENGL_ES3")
quarvel_web_pc(stb "-isystem ${headers}/stb")
quarvel_web_pc(cairo "")
quarvel_web_pc(fontconfig "")
set(pc_path ${pc})
foreach(prefix IN LISTS QUARVEL_WEB_PREFIXES)
  string(APPEND pc_path ":${prefix}/lib/pkgconfig")
  if(prefix MATCHES "/libsqlite3_")
    set(sqlite_prefix ${prefix})
  elseif(prefix MATCHES "/zlib1g_")
    set(zlib_prefix ${prefix})
  elseif(prefix MATCHES "/libdlib_")
    set(dlib_prefix ${prefix})
  endif()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${pc_path})
set(ENV{PKG_CONFIG_PATH} "")

add_library(SQLite::SQLite3 STATIC IMPORTED GLOBAL)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${sqlite_prefix}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${sqlite_prefix}/include)
set(QUARVEL_DLIB_LIBRARY ${dlib_prefix}/lib/libdlib.a CACHE FILEPATH "" FORCE)
set(QUARVEL_LAPACK_LIBRARY quarvel_web_none CACHE STRING "" FORCE)
set(QUARVEL_BLAS_LIBRARY quarvel_web_none CACHE STRING "" FORCE)

# Our code: the compatibility headers for emscripten's C++ library first, then the shell.
include_directories(BEFORE SYSTEM ${QUARVEL_WEB_DIR}/compat)
include_directories(SYSTEM ${headers} ${dlib_prefix}/include)
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)
# clang also applies [[nodiscard]] to the value of a bare `co_await task;` (as in the fuzz build).
list(APPEND QUARVEL_WARNINGS -Wno-unused-result)

# Desktop sources the browser shell replaces, per library (regexes), and the shell's files.
set(QUARVEL_WEB_EXCLUDE_platform_render "render/Window\\.cpp$;render/GraphicsContext\\.cpp$")
set(QUARVEL_WEB_SOURCES_platform_render ${QUARVEL_WEB_DIR}/WebWindow.cpp ${QUARVEL_WEB_DIR}/BrowserLoop.cpp
  ${QUARVEL_WEB_DIR}/StbImplementation.cpp ${QUARVEL_WEB_DIR}/WebSystem.cpp ${QUARVEL_WEB_DIR}/BrowserDevice.cpp)
set(QUARVEL_WEB_SOURCES_platform_ar ${QUARVEL_WEB_DIR}/BrowserCamera.cpp)
set(QUARVEL_WEB_EXCLUDE_platform_backend_firebase "firebase/Http\\.cpp$")
set(QUARVEL_WEB_SOURCES_platform_backend_firebase ${QUARVEL_WEB_DIR}/FetchHttp.cpp)

# The app's page: quarvel.js and quarvel.wasm, the assets and settings preloaded into the page's
# file system (quarvel.data), and web/ (the page, its shell and its server) beside them.
function(quarvel_web_app)
  set_target_properties(quarvel PROPERTIES SUFFIX ".js")
  # OpenCV's static libraries leave zlib, which they need, to the program.
  target_link_libraries(quarvel PRIVATE ${zlib_prefix}/lib/libz.a)
  target_link_options(quarvel PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sPTHREAD_POOL_SIZE=8 -sEXIT_RUNTIME=0 -sFETCH=1 -sENVIRONMENT=web,worker
    -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,ENV -lidbfs.js -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    "SHELL:--pre-js ${QUARVEL_WEB_DIR}/page/pre.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/quarvel/assets"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/config@/quarvel/config"
    # The UI's font (fonts-dejavu-core), where the desktop finds it.
    "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
  set_property(TARGET quarvel APPEND PROPERTY LINK_DEPENDS ${QUARVEL_WEB_DIR}/page/pre.js)
  # dlib's 68-point landmark model (libdlib-data), which the page fetches when the coil module
  # first opens and keeps in the browser's cache.
  set(model /usr/share/dlib/shape_predictor_68_face_landmarks.dat)
  if(EXISTS ${model} AND NOT EXISTS ${CMAKE_BINARY_DIR}/src/app/models/shape_predictor_68_face_landmarks.dat)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/src/app/models)
    file(CREATE_LINK ${model} ${CMAKE_BINARY_DIR}/src/app/models/shape_predictor_68_face_landmarks.dat SYMBOLIC)
  endif()
  add_custom_target(quarvel-page ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUARVEL_WEB_DIR}/page/index.html ${QUARVEL_WEB_DIR}/page/shell.js
            $<TARGET_FILE_DIR:quarvel>
    DEPENDS quarvel)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quarvel_web_app)
