set(ZELK_STD_PCH <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <set>
    <sstream> <string> <unordered_map> <unordered_set> <utility> <vector>)

# zelk_area(NAME DIR... [DEPENDS AREA...]): a static library NAME from every
# .cpp/.c below the given directories (skipped while an area has no sources
# yet), linked with the areas it builds on. Areas depend downward only; the
# DEPENDS lists are the one record of the layering, and the layering check
# (zelk_layering_check) refuses any include that runs against them, and
# against the floors declared inside an area (cmake/Floors.cmake).
set(ZELK_AREAS "")
function(zelk_area name)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  set(srcs "")
  foreach(dir IN LISTS A_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  # A folder that an area declared earlier owns stays with that area (the
  # runtime utilities below the decision diagrams, inside tarvo/).
  get_property(table GLOBAL PROPERTY ZELK_AREA_TABLE)
  foreach(entry IN LISTS table)
    string(REGEX REPLACE "^[^=]*=([^:]*):.*$" "\\1" owned "${entry}")
    string(REPLACE "," ";" owned "${owned}")
    foreach(dir IN LISTS owned)
      set(kept "")
      foreach(src IN LISTS srcs)
        string(FIND "${src}" "${CMAKE_SOURCE_DIR}/${dir}/" at)
        if(NOT at EQUAL 0)
          list(APPEND kept "${src}")
        endif()
      endforeach()
      set(srcs "${kept}")
    endforeach()
  endforeach()
  # The record for the layering check, also while an area has no sources.
  string(REPLACE ";" "," dirs_text "${A_UNPARSED_ARGUMENTS}")
  string(REPLACE ";" "," deps_text "${A_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY ZELK_AREA_TABLE "${name}=${dirs_text}:${deps_text}")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC zelk_deps)
    foreach(dep IN LISTS A_DEPENDS)
      if(TARGET ${dep})
        target_link_libraries(${name} PUBLIC ${dep})
      endif()
    endforeach()
    # The standard headers every area reads, parsed once per library.
    target_precompile_headers(${name} PRIVATE ${ZELK_STD_PCH})
    if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/area-${name}.cmake)
      include(${CMAKE_SOURCE_DIR}/cmake/area-${name}.cmake)
    endif()
    set(ZELK_AREAS ${ZELK_AREAS} ${name} PARENT_SCOPE)
  endif()
endfunction()

# zelk_floors(AREA FLOOR ENTRY... [FLOOR ENTRY...]... [ALLOW FILE INCLUDE REASON]...):
# the folders inside an area are layers too. Each FLOOR lists the folders,
# or files without their suffix (a source with its header), that stand on
# it, lowest floor first; a file stands on the floor of the longest entry
# that holds it and may include its own floor and the ones below. ALLOW keeps
# one include of FILE that runs up, with the reason it has to stay.
function(zelk_floors area)
  set(floors "")
  set(floor "")
  set(allows "")
  set(mode "")
  set(pending "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "FLOOR" OR arg STREQUAL "ALLOW")
      if(floor)
        list(APPEND floors "${floor}")
        set(floor "")
      endif()
      if(pending)
        message(FATAL_ERROR "zelk_floors(${area}): ALLOW ${pending} wants a file, an include and a reason")
      endif()
      set(mode ${arg})
    elseif(mode STREQUAL "FLOOR")
      if(floor)
        set(floor "${floor},${arg}")
      else()
        set(floor "${arg}")
      endif()
    elseif(mode STREQUAL "ALLOW")
      list(APPEND pending "${arg}")
      list(LENGTH pending n)
      if(n EQUAL 3)
        list(GET pending 0 file)
        list(GET pending 1 inc)
        list(APPEND allows "${file}>${inc}")
        set(pending "")
      endif()
    else()
      message(FATAL_ERROR "zelk_floors(${area}): ${arg} before the first FLOOR")
    endif()
  endforeach()
  if(floor)
    list(APPEND floors "${floor}")
  endif()
  if(pending)
    message(FATAL_ERROR "zelk_floors(${area}): ALLOW ${pending} wants a file, an include and a reason")
  endif()
  string(REPLACE ";" "|" floors_text "${floors}")
  set_property(GLOBAL APPEND PROPERTY ZELK_FLOOR_TABLE "${area}=${floors_text}")
  set_property(GLOBAL APPEND PROPERTY ZELK_FLOOR_ALLOW ${allows})
endfunction()

# zelk_layering_check(): before any area compiles, every include line of the
# areas' sources and headers is held against the DEPENDS lists (an area may
# include itself and what it builds on, directly or through other areas).
# An include that runs up or across them fails the build, naming the file,
# the line and the areas; the check reruns only when a source changes.
function(zelk_layering_check)
  find_program(ZELK_PYTHON3 python3 REQUIRED)
  get_property(table GLOBAL PROPERTY ZELK_AREA_TABLE)
  set(files "")
  foreach(entry IN LISTS table)
    string(REGEX REPLACE "^[^=]*=([^:]*):.*$" "\\1" dirs "${entry}")
    string(REPLACE "," ";" dirs "${dirs}")
    foreach(dir IN LISTS dirs)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS
           ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c ${CMAKE_SOURCE_DIR}/${dir}/*.h
           ${CMAKE_SOURCE_DIR}/${dir}/*.hpp ${CMAKE_SOURCE_DIR}/${dir}/*.def ${CMAKE_SOURCE_DIR}/${dir}/*.inc
           ${CMAKE_SOURCE_DIR}/${dir}/*.l ${CMAKE_SOURCE_DIR}/${dir}/*.y)
      list(APPEND files ${found})
    endforeach()
  endforeach()
  set(args "")
  foreach(entry IN LISTS table)
    list(APPEND args --area "${entry}")
  endforeach()
  get_property(floor_table GLOBAL PROPERTY ZELK_FLOOR_TABLE)
  foreach(entry IN LISTS floor_table)
    list(APPEND args --floors "${entry}")
  endforeach()
  get_property(allows GLOBAL PROPERTY ZELK_FLOOR_ALLOW)
  foreach(entry IN LISTS allows)
    list(APPEND args --allow "${entry}")
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layering.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${ZELK_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/check_layering.py --root ${CMAKE_SOURCE_DIR} ${args}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_layering.py ${CMAKE_SOURCE_DIR}/cmake/Floors.cmake
    COMMENT "Checking the include lines against the area layering and the floors inside the areas"
    VERBATIM)
  add_custom_target(zelk_layering DEPENDS ${stamp})
  foreach(a IN LISTS ZELK_AREAS)
    add_dependencies(${a} zelk_layering)
  endforeach()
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
