# The engine's libraries, one per pipeline stage, shared by the main build and
# the fuzz build. Each library links only the stages it uses, so the linker
# enforces the data flow: base ← discover ← extract ← match ← report,
# extract ← embed, match + report ← eval, base ← mcp (the protocol server),
# and cli on top of all of them.
#
#   velmora_stage_libraries(PREFIX OPTIONS...)
# defines PREFIX_base, PREFIX_discover, ... PREFIX_cli with OPTIONS as private
# compile options; the caller has found the packages (RE2 through pkg-config as
# PkgConfig::RE2) and defined the ts_* targets.
function(velmora_stage_libraries prefix)
  set(options ${ARGN})
  set(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  # stage: its dependencies (other stages, then packages)
  set(deps_base)
  set(deps_discover base)
  set(deps_extract base discover ts_runtime ts_python ts_typescript ts_tsx ts_javascript ICU::uc ICU::i18n TBB::tbb
    PkgConfig::LMDB PkgConfig::XXHASH)
  set(deps_match extract TBB::tbb)
  set(deps_embed extract nlohmann_json::nlohmann_json CURL::libcurl)
  set(deps_report match nlohmann_json::nlohmann_json fmt::fmt)
  set(deps_eval match report fmt::fmt TBB::tbb)
  set(deps_mcp base nlohmann_json::nlohmann_json)
  set(deps_cli base discover extract match embed report eval mcp fmt::fmt TBB::tbb tomlplusplus::tomlplusplus)
  # Packages a stage uses only inside its own sources: linked, but their
  # compile flags (RE2's -pthread) stay out of every later stage's commands.
  set(private_discover PkgConfig::RE2)
  set(stages base discover extract match embed report eval mcp cli)
  foreach(stage ${stages})
    file(GLOB sources CONFIGURE_DEPENDS ${root}/src/${stage}/*.cpp)
    list(REMOVE_ITEM sources ${root}/src/cli/main.cpp)
    add_library(${prefix}_${stage} STATIC ${sources})
    target_include_directories(${prefix}_${stage} PUBLIC ${root}/src)
    target_compile_options(${prefix}_${stage} PRIVATE ${options})
    set(libs)
    foreach(dep ${deps_${stage}})
      if(dep IN_LIST stages)
        list(APPEND libs ${prefix}_${dep})
      else()
        list(APPEND libs ${dep})
      endif()
    endforeach()
    target_link_libraries(${prefix}_${stage} PUBLIC ${libs} Threads::Threads PRIVATE ${private_${stage}})
  endforeach()
  if(TARGET CLI11::CLI11)
    target_link_libraries(${prefix}_cli PUBLIC CLI11::CLI11)
  endif()
  # Only the tree flattener reads tree-sitter's subtrees directly, so only it
  # sees the runtime's internal headers.
  set_source_files_properties(${root}/src/extract/extract_flatten.cpp
    TARGET_DIRECTORY ${prefix}_extract PROPERTIES COMPILE_OPTIONS "-isystem${TS_ROOT}/src")
endfunction()
