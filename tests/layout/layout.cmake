# cmake -DSOURCE_DIR=<src> -P layout.cmake
# The modules from the top down. A module may include its own headers and
# those of any module below it. The dialogs sit under the entry and the main
# window that open them, over what they drive: the input dialog types with the
# braille table and chords (braille) and opens the screen review (review),
# which reads the screen and the memory image (console). The BASIC
# interpreter (basic) runs programs on the console's statements, beside the
# built-in game. Under base lie the
# layers over the system's libraries, and at the bottom the pure file formats
# and the registry of module resets that every module's state registers with.
set(order app dialogs game basic braille review console speech sound base
  brailledisplay screenreader voices audio ui formats modulestate)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(faults "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" module "${source}")
  list(FIND order ${module} rank)
  if(rank EQUAL -1)
    string(APPEND faults "src/${source}: folder ${module} is not a module of the order\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    list(FIND order ${target} targetrank)
    if(targetrank EQUAL -1 OR target STREQUAL module)
      continue()
    endif()
    if(targetrank LESS rank)
      string(APPEND faults "src/${source}:${number}: ${module} includes ${target}, which stands above it\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the module order:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "include layout: ${count} files, every include points down")
