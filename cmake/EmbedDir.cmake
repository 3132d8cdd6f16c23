# Build-time embedding of a folder produced during the build (the front end's output):
#   pellux_frontend_build(<ui source dir> <output dir> <stamp variable> [DEPENDS <files...>])
#     runs the front end's own build (its type check, then Vite) into <output dir>; sets <stamp
#     variable> to a stamp file that later steps depend on.
#   embed_directory(<target> <dir> <symbol> DEPENDS <files...>)
#     compresses every file under <dir> with pellux-embed-pack (a host tool built here) and adds
#     to <target> one assembler .incbin of the streams plus the generated route table.
# Bytes never pass through CMake or the compiler: the assembler includes the packed file.

function(pellux_frontend_build ui_dir out_dir stamp_var)
  cmake_parse_arguments(F "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS
    "${ui_dir}/src/*" "${ui_dir}/ncs/*" "${ui_dir}/public/*")
  list(APPEND ui_inputs "${ui_dir}/index.html" "${ui_dir}/package.json" "${ui_dir}/package-lock.json"
    "${ui_dir}/tsconfig.json" "${ui_dir}/vite.config.ts")
  set(stamp "${out_dir}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND sh -c "command -v npm >/dev/null && test -x node_modules/.bin/vite && test -x node_modules/.bin/tsc || { echo 'npm or the front-end packages in ui/node_modules are missing: run scripts/setup.' >&2; exit 1; }"
    COMMAND npm run --silent build -- --outDir "${out_dir}" --emptyOutDir --logLevel warn
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    WORKING_DIRECTORY "${ui_dir}"
    DEPENDS ${ui_inputs} ${F_DEPENDS}
    COMMENT "Building the front end (ui/)"
    VERBATIM)
  set(${stamp_var} "${stamp}" PARENT_SCOPE)
endfunction()

function(embed_directory target dir symbol)
  cmake_parse_arguments(E "" "" "DEPENDS" ${ARGN})
  if(NOT TARGET pellux-embed-pack)
    add_executable(pellux-embed-pack "${PROJECT_SOURCE_DIR}/cmake/embed_pack.cpp")
    target_link_libraries(pellux-embed-pack PRIVATE PkgConfig::BROTLI)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${symbol}")
  add_custom_command(
    OUTPUT "${out}.S" "${out}.cpp"
    BYPRODUCTS "${out}.bin"
    COMMAND pellux-embed-pack "${dir}" "${out}" "${symbol}"
    DEPENDS pellux-embed-pack ${E_DEPENDS}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  set_source_files_properties("${out}.S" PROPERTIES OBJECT_DEPENDS "${out}.bin")
  target_sources(${target} PRIVATE "${out}.S" "${out}.cpp")
endfunction()
