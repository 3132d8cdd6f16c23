# pellux_command_description(<output dir> <ui source dir> <outputs variable>)
#   builds the host tool pellux-command-description from the command declaration
#   (src/app/commands/declaration.hpp), the records' field tables and the event list, and runs it:
#   <output dir>/commands.json (read by the tests) and <ui source dir>/src/generated/contract.ts
#   (the page's types of records, command arguments and results, and events; the front-end build
#   type-checks the pages and the bridge against it). Sets <outputs variable> to the generated
#   files; the custom target pellux_command_description stands for them.
function(pellux_command_description out_dir ui_dir outputs_var)
  add_executable(pellux-command-description "${PROJECT_SOURCE_DIR}/cmake/command_description.cpp")
  target_include_directories(pellux-command-description PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(pellux-command-description PRIVATE pellux_records nlohmann_json::nlohmann_json)
  target_compile_options(pellux-command-description PRIVATE -Wall -Wextra)
  set(outputs "${out_dir}/commands.json" "${ui_dir}/src/generated/contract.ts")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND pellux-command-description "${out_dir}" "${ui_dir}" "${PROJECT_VERSION}"
    DEPENDS pellux-command-description
    COMMENT "Describing the page's commands, records and events"
    VERBATIM)
  add_custom_target(pellux_command_description ALL DEPENDS ${outputs})
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()
