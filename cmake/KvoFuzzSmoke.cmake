# fuzz-smoke: runs every fuzz target for a short bounded time over its seed corpus, several targets
# at once, so that each new target adds little to the whole run.
include_guard(GLOBAL)
set(KVO_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs in fuzz-smoke")
set(KVO_FUZZ_JOBS 0 CACHE STRING "Fuzz targets fuzz-smoke runs at once (0: one per processor)")
get_property(fuzzers GLOBAL PROPERTY KVO_FUZZERS)
set(lines)
foreach(f IN LISTS fuzzers)
  get_property(corpus TARGET ${f} PROPERTY KVO_CORPUS)
  string(APPEND lines "$<TARGET_FILE:${f}> ${CMAKE_BINARY_DIR}/fuzz-work/${f} ${corpus}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-smoke.list CONTENT "${lines}")
add_custom_target(fuzz-smoke
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz-smoke.sh ${CMAKE_BINARY_DIR}/fuzz-smoke.list
          ${KVO_FUZZ_SECONDS} ${KVO_FUZZ_JOBS}
  DEPENDS ${fuzzers} VERBATIM USES_TERMINAL)
