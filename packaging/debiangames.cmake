# Run by cpack between installing into its staging folder and making the
# package: Debian keeps the programs of the games section in /usr/games
# (lintian refuses such a package with a program in /usr/bin), while an
# ordinary install puts zelkra in bin. Data is found from either, as
# ../share/zelkra.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/zelkra")
if(NOT programs)
  file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*bin/zelkra")
endif()
foreach(program ${programs})
  get_filename_component(bin "${program}" DIRECTORY)
  get_filename_component(usr "${bin}" DIRECTORY)
  file(MAKE_DIRECTORY "${usr}/games")
  file(RENAME "${program}" "${usr}/games/zelkra")
  file(GLOB left "${bin}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${bin}")
  endif()
  message(STATUS "zelkra moved to ${usr}/games")
endforeach()
if(NOT programs)
  message(FATAL_ERROR "zelkra not found under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
