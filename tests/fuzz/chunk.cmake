# Chunks, programs and typed parameter entries with arbitrary input.
if(TARGET velmoran_plugin)
  set(chunk_fuzz_libs velmoran_plugin)
  # The sanitizers' type checks need the toolkit's type information, which
  # the editor base refers to.
  if(TARGET velmoran_toolkit)
    list(APPEND chunk_fuzz_libs velmoran_vst velmoran_toolkit)
  endif()
  velmoran_add_fuzzer(fuzz_chunk SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_chunk.cpp LIBS ${chunk_fuzz_libs})
  velmoran_add_fuzzer(fuzz_string2parameter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_string2parameter.cpp
                      LIBS ${chunk_fuzz_libs})
endif()
