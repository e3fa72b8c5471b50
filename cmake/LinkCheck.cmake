# Writes every static library of ours with the libraries it links directly
# (libraries.json beside the build), for tools/check-links.py: a library
# that uses another's symbols must say so in its link line, so that no
# cycle hides behind link order.
function(velmoran_collect_static_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND t MATCHES "^velmoran_")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    velmoran_collect_static_libraries(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velmoran_add_link_check)
  velmoran_collect_static_libraries(${PROJECT_SOURCE_DIR} libraries)
  set(entries)
  foreach(t ${libraries})
    list(APPEND entries
         "{\"name\": \"${t}\", \"file\": \"$<TARGET_FILE:${t}>\", \"links\": \"$<JOIN:$<TARGET_PROPERTY:${t},LINK_LIBRARIES>, >\"}")
  endforeach()
  string(JOIN ",\n " body ${entries})
  set(listing ${CMAKE_BINARY_DIR}/libraries.json)
  file(GENERATE OUTPUT ${listing} CONTENT "[\n ${body}\n]\n")
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND OR NOT CMAKE_NM)
    return()
  endif()
  add_test(NAME libraries_link_what_they_use
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check-links.py ${listing} ${CMAKE_NM})
endfunction()
