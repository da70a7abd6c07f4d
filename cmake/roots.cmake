# Compiles a PEM root bundle into a root table (assets/compile_roots.cc) at build time:
#   fxq_compile_roots(<target> <bundle.pem> <C++ namespace> <function name>)
# defines `fxq::quotes::RootTableView <namespace>::<function>()` in a static library <target>.
# A cross build cannot run the tool it compiles: it takes a build of the tool for this machine
# from FXQ_ROOTS_COMPILER (tools/release/build-program.sh makes one).
set(FXQ_ROOTS_COMPILER "" CACHE FILEPATH "fxq_compile_roots built for the build machine (cross builds)")
function(fxq_compile_roots target input ns func)
  if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS "${FXQ_ROOTS_COMPILER}")
      message(FATAL_ERROR "A cross build needs -DFXQ_ROOTS_COMPILER=<fxq_compile_roots of this machine>")
    endif()
    set(tool "${FXQ_ROOTS_COMPILER}")
  else()
    set(tool fxq_compile_roots)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.gen.cc")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${tool} ${input} ${out} ${ns} ${func}
    DEPENDS "${input}" ${tool}
    COMMENT "Compiling the root bundle ${input}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC fxq_roots PRIVATE fxq_warnings)
endfunction()
