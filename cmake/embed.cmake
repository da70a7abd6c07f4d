# Embeds a file as a byte array in a generated C++ source. Plain CMake, so it works the same
# for native and cross builds (no linker tricks, which differ on MIPS).
#   fxq_embed_file(<target> <input file> <C++ namespace> <function name>)
# defines `std::string_view <namespace>::<function>()` in a static library <target>.
function(fxq_embed_file target input ns func)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.gen.cc")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DNS=${ns} -DFUNC=${func}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PRIVATE fxq_warnings)
endfunction()
