# The description reader over arbitrary documents, whole and in the chunked,
# zero-terminated form the load step hands it.
velmoran_add_fuzzer(fuzz_description
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_description.cpp
  LIBS velmoran_description)
