# Fully static release build for one target (one of tools/release/targets.sh), with the
# clang + lld + musl + LLVM runtime toolchain and the static libraries that
# tools/release/prepare.sh leaves in FXQ_RELEASE_TARGET_DIR (build-release/<target>). The program needs no shared library and no
# file of the target system but /etc/hosts and /etc/resolv.conf for name resolution.
if(NOT FXQ_RELEASE_TARGET_DIR)
  message(FATAL_ERROR "Set FXQ_RELEASE_TARGET_DIR to build-release/<target>")
endif()
get_filename_component(FXQ_RELEASE_TARGET_DIR "${FXQ_RELEASE_TARGET_DIR}" ABSOLUTE)
set(FXQ_RELEASE_TARGET_DIR "${FXQ_RELEASE_TARGET_DIR}" CACHE PATH "Release toolchain and sysroot")
# try_compile projects load this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FXQ_RELEASE_TARGET_DIR)
get_filename_component(fxq_target "${FXQ_RELEASE_TARGET_DIR}" NAME)

set(CMAKE_SYSTEM_NAME Linux)
if(fxq_target MATCHES "^mips")
  set(CMAKE_SYSTEM_PROCESSOR mips)
elseif(fxq_target MATCHES "^arm")
  set(CMAKE_SYSTEM_PROCESSOR arm)
else()
  set(CMAKE_SYSTEM_PROCESSOR ${fxq_target})
endif()
set(fxq_sysroot "${FXQ_RELEASE_TARGET_DIR}/sysroot")
set(CMAKE_C_COMPILER "${FXQ_RELEASE_TARGET_DIR}/bin/cc")
set(CMAKE_CXX_COMPILER "${FXQ_RELEASE_TARGET_DIR}/bin/c++")
set(CMAKE_AR "${FXQ_RELEASE_TARGET_DIR}/bin/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${FXQ_RELEASE_TARGET_DIR}/bin/ranlib" CACHE FILEPATH "")
set(CMAKE_OBJCOPY "${FXQ_RELEASE_TARGET_DIR}/bin/objcopy" CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH "${fxq_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${fxq_sysroot}/usr/lib/pkgconfig:${fxq_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${fxq_sysroot}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# The drivers link everything statically already; the C++ runtime is part of that.
set(FXQ_STATIC_CXX_RUNTIME OFF CACHE BOOL "" FORCE)

# The program's bytes do not depend on where the checkout sits: source paths (assertion texts,
# __FILE__) are written relative to it (the compiler drivers map the cache folder likewise).
get_filename_component(fxq_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections -ffile-prefix-map=${fxq_source_root}=.")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections -ffile-prefix-map=${fxq_source_root}=.")
# Unused sections dropped, stripped; any linker warning fails the link (ld.lld only warns about
# a GOT16 relocation without its LO16, which means wrong code). No build id: the checksum of
# the program (release/SHA256SUMS) identifies it. Identical functions and constants are folded
# into one, except those whose address is taken (clang's address-significance tables): folding
# those too could make two distinct callbacks or method tables compare equal.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--gc-sections -Wl,--icf=safe -Wl,--fatal-warnings -Wl,--build-id=none -s")
# The link map (next to each linked program) gives the size split by library. MIPS procedure
# descriptors (.pdr) are debugging aids that stripping keeps: drop them.
set(fxq_post "")
if(fxq_target MATCHES "^mips")
  set(fxq_post " && ${FXQ_RELEASE_TARGET_DIR}/bin/objcopy --remove-section=.pdr <TARGET>")
endif()
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> \
<OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,-Map=<TARGET>.map${fxq_post}")
# Static archives carry no dependency information: name what libcurl and libcrypto need last on
# every link line, after the project's own libraries.
set(CMAKE_C_STANDARD_LIBRARIES "-lssl -lcrypto -lz -pthread" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lssl -lcrypto -lz -pthread" CACHE STRING "")
