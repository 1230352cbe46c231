# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC (POSIX threads), on the
# mingw-w64 12 headers and import libraries that scripts/setup-windows.sh unpacks (the framework's
# Direct2D code needs headers that the system's mingw-w64 10 lacks).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=scripts/windows/mingw-w64-x86_64.cmake ...
#
# ORVAN_WINDOWS_DEPS_DIR (default ORVAN_DEPS_DIR/windows, or ~/.cache/orvan/windows) is the folder
# set-up filled.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT ORVAN_WINDOWS_DEPS_DIR)
    if(DEFINED ENV{ORVAN_WINDOWS_DEPS_DIR})
        set(ORVAN_WINDOWS_DEPS_DIR "$ENV{ORVAN_WINDOWS_DEPS_DIR}")
    elseif(DEFINED ENV{ORVAN_DEPS_DIR})
        set(ORVAN_WINDOWS_DEPS_DIR "$ENV{ORVAN_DEPS_DIR}/windows")
    else()
        set(ORVAN_WINDOWS_DEPS_DIR "$ENV{HOME}/.cache/orvan/windows")
    endif()
endif()
# Compiler checks run in projects of their own; they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVAN_WINDOWS_DEPS_DIR)

set(_orvan_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_orvan_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_orvan_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_orvan_triple}-windres)
set(CMAKE_AR           ${_orvan_triple}-gcc-ar-posix)
set(CMAKE_RANLIB       ${_orvan_triple}-gcc-ranlib-posix)

set(_orvan_mingw "${ORVAN_WINDOWS_DEPS_DIR}/mingw-w64/usr/${_orvan_triple}")
set(_orvan_prefix "${ORVAN_WINDOWS_DEPS_DIR}/prefix")
# The compiler's own folder (GCC 12 on Debian 12, GCC 14 on Debian 13), as the compiler names it.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE _orvan_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_orvan_gcc "${_orvan_gcc_include}" DIRECTORY)
if(NOT IS_DIRECTORY "${_orvan_gcc}/include")
    message(FATAL_ERROR "${CMAKE_C_COMPILER} names no include folder of its own (${_orvan_gcc_include})")
endif()
set(_orvan_shims "${CMAKE_CURRENT_LIST_DIR}/include")

# The compiler's own search path is replaced so that the newer Windows headers come first; the
# order keeps libstdc++'s #include_next working. The shims add the few declarations that
# mingw-w64 12 still lacks.
set(_orvan_c_path "-nostdinc -isystem ${_orvan_gcc}/include -isystem ${_orvan_gcc}/include-fixed -isystem ${_orvan_shims} -isystem ${_orvan_mingw}/include -isystem ${_orvan_prefix}/include")
set(_orvan_cxx_path "-nostdinc -isystem ${_orvan_gcc}/include/c++ -isystem ${_orvan_gcc}/include/c++/${_orvan_triple} -isystem ${_orvan_gcc}/include/c++/backward ${_orvan_c_path}")
# Windows 10 is the oldest system the module is built for.
set(CMAKE_C_FLAGS_INIT   "${_orvan_c_path} -DNTDDI_VERSION=0x0A00000C -D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "${_orvan_cxx_path} -DNTDDI_VERSION=0x0A00000C -D_WIN32_WINNT=0x0A00")
set(CMAKE_RC_FLAGS_INIT  "-I${_orvan_mingw}/include")

# The newer start files and import libraries first, and the C and C++ runtimes linked in, so that
# the module needs no MinGW runtime DLL beside it.
set(_orvan_link "-B${_orvan_mingw}/lib/ -L${_orvan_mingw}/lib -L${_orvan_prefix}/lib -static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${_orvan_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_orvan_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_orvan_link}")

set(CMAKE_FIND_ROOT_PATH "${_orvan_prefix}" "${_orvan_mingw}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
