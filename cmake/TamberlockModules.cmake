# Every folder below `dir` that has a CMakeLists.txt of its own is added, in name order, except
# the ones listed after LAST, which come at the end (they link what the others define).
function(tamberlock_add_module_dirs dir)
  cmake_parse_arguments(ARG "" "" "LAST" ${ARGN})
  file(GLOB lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    get_filename_component(n ${d} NAME)
    if(NOT n IN_LIST ARG_LAST)
      add_subdirectory(${d})
    endif()
  endforeach()
  foreach(n ${ARG_LAST})
    if(EXISTS ${dir}/${n}/CMakeLists.txt)
      add_subdirectory(${dir}/${n})
    endif()
  endforeach()
endfunction()

# A system module that the program links: `tamberlock_program_module(source_tuio)`.
function(tamberlock_program_module target)
  set_property(GLOBAL APPEND PROPERTY TAMBERLOCK_PROGRAM_MODULES ${target})
endfunction()
