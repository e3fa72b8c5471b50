# Chunks, programs and typed parameter entries with arbitrary input.
if(TARGET velmoran_plugin)
  velmoran_add_fuzzer(fuzz_chunk SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_chunk.cpp LIBS velmoran_plugin)
  velmoran_add_fuzzer(fuzz_string2parameter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_string2parameter.cpp
                      LIBS velmoran_plugin)
endif()
