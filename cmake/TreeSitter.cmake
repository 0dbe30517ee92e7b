# Static libraries for the tree-sitter runtime and the four grammars, compiled
# from the C sources that the pinned npm packages ship. The grammars are always
# optimised: an unoptimised parser makes every test run slow.
set(TS_ROOT ${VELMORA_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib)
set(TS_PY ${VELMORA_NODE_MODULES}/tree-sitter-python)
set(TS_TS ${VELMORA_NODE_MODULES}/tree-sitter-typescript)
set(TS_JS ${VELMORA_NODE_MODULES}/tree-sitter-javascript)
if(NOT EXISTS ${TS_ROOT}/src/lib.c)
  message(FATAL_ERROR "tree-sitter sources missing under ${VELMORA_NODE_MODULES}: run scripts/setup (npm ci)")
endif()

set(TS_C_FLAGS -O2 -w -DNDEBUG)

add_library(ts_runtime STATIC ${TS_ROOT}/src/lib.c)
target_include_directories(ts_runtime SYSTEM PUBLIC ${TS_ROOT}/include PRIVATE ${TS_ROOT}/src)
target_compile_options(ts_runtime PRIVATE ${TS_C_FLAGS})
target_compile_definitions(ts_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
set_target_properties(ts_runtime PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

function(velmora_grammar name dir)
  add_library(${name} STATIC ${dir}/src/parser.c ${dir}/src/scanner.c)
  target_include_directories(${name} PRIVATE ${dir}/src)
  target_compile_options(${name} PRIVATE ${TS_C_FLAGS})
  set_target_properties(${name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
endfunction()

velmora_grammar(ts_python ${TS_PY})
velmora_grammar(ts_typescript ${TS_TS}/typescript)
velmora_grammar(ts_tsx ${TS_TS}/tsx)
velmora_grammar(ts_javascript ${TS_JS})
