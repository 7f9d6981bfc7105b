# fuzz-smoke: runs every fuzz target for a short bounded time over its seed corpus.
include_guard(GLOBAL)
set(KVO_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in fuzz-smoke")
get_property(fuzzers GLOBAL PROPERTY KVO_FUZZERS)
set(cmds COMMAND ${CMAKE_COMMAND} -E echo "fuzz-smoke: ${KVO_FUZZ_SECONDS} s per target")
foreach(f IN LISTS fuzzers)
  get_property(corpus TARGET ${f} PROPERTY KVO_CORPUS)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${f})
  set(seeds)
  if(EXISTS ${corpus})
    set(seeds ${corpus})
  endif()
  list(APPEND cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND $<TARGET_FILE:${f}> -max_total_time=${KVO_FUZZ_SECONDS} -rss_limit_mb=2048
            -print_final_stats=1 ${work} ${seeds})
endforeach()
add_custom_target(fuzz-smoke ${cmds} DEPENDS ${fuzzers} VERBATIM USES_TERMINAL)
