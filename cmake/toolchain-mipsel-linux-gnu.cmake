# Cross build for 32-bit little-endian MIPS Linux with Debian's mipsel-linux-gnu toolchain.
# The program is linked fully static against the sysroot that tools/mipsel/prepare.sh lays out
# (Debian's mipsel OpenSSL/zlib/nlohmann-json plus a minimal libcurl), so it needs no shared
# library and no file of the target system.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

if(NOT FXQ_MIPSEL_SYSROOT)
  set(FXQ_MIPSEL_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-mipsel/sysroot")
endif()
get_filename_component(FXQ_MIPSEL_SYSROOT "${FXQ_MIPSEL_SYSROOT}" ABSOLUTE)
set(FXQ_MIPSEL_SYSROOT "${FXQ_MIPSEL_SYSROOT}" CACHE PATH "Sysroot with the mipsel static libraries")
# try_compile projects load this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FXQ_MIPSEL_SYSROOT)

set(CMAKE_FIND_ROOT_PATH "${FXQ_MIPSEL_SYSROOT}" /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Keep pkg-config (used as a hint by some find modules) away from the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${FXQ_MIPSEL_SYSROOT}/usr/lib/mipsel-linux-gnu/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${FXQ_MIPSEL_SYSROOT}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# Debian keeps opensslconf.h in the multiarch include folder, which FindOpenSSL does not report.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${FXQ_MIPSEL_SYSROOT}/usr/include/mipsel-linux-gnu")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${FXQ_MIPSEL_SYSROOT}/usr/include/mipsel-linux-gnu")

# Fully static, unused sections dropped, stripped.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--gc-sections -s -L${FXQ_MIPSEL_SYSROOT}/usr/lib/mipsel-linux-gnu")
# The link map (next to each linked program) gives the size split by library.
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> \
<OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,-Map=<TARGET>.map")
# Static archives carry no dependency information: name what libcurl and libcrypto need last on
# every link line, after the project's own libraries.
set(CMAKE_C_STANDARD_LIBRARIES "-lssl -lcrypto -lz -latomic -pthread -ldl" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lssl -lcrypto -lz -latomic -pthread -ldl" CACHE STRING "")
