set(ZELK_STD_PCH <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <set>
    <sstream> <string> <unordered_map> <unordered_set> <utility> <vector>)

# zelk_area(NAME DIR...): a static library NAME from every .cpp/.c below the
# given directories (skipped while an area has no sources yet).
set(ZELK_AREAS "")
function(zelk_area name)
  set(srcs "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC zelk_deps)
    # The standard headers every area reads, parsed once per library.
    target_precompile_headers(${name} PRIVATE ${ZELK_STD_PCH})
    if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/area-${name}.cmake)
      include(${CMAKE_SOURCE_DIR}/cmake/area-${name}.cmake)
    endif()
    set(ZELK_AREAS ${ZELK_AREAS} ${name} PARENT_SCOPE)
  endif()
endfunction()

# zelk_all: every area library, linked as one group so that areas may call
# each other in any direction.
function(zelk_link_group)
  add_library(zelk_all INTERFACE)
  target_include_directories(zelk_all INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  set(libs "")
  foreach(a IN LISTS ZELK_AREAS)
    list(APPEND libs $<TARGET_FILE:${a}>)
    add_dependencies(zelk_all ${a})
  endforeach()
  target_link_libraries(zelk_all INTERFACE -Wl,--start-group ${libs} -Wl,--end-group zelk_deps)
endfunction()
