# Instruments every library of this build for the libFuzzer targets in fuzz/: coverage for the
# fuzzer (its main is linked into the targets only), ASan and UBSan everywhere, and any
# undefined behaviour ends the run so that it is reported like a crash.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FXQ_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
endif()
if(FXQ_SANITIZE)
  message(FATAL_ERROR "FXQ_FUZZ brings its own sanitizers; leave FXQ_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
