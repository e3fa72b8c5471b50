# Sequences of host calls with arbitrary arguments.
if(TARGET velmoran_plugin)
  velmoran_add_fuzzer(fuzz_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dispatch.cpp LIBS velmoran_plugin)
endif()
