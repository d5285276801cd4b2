# The library, the station logic and the station's windows are built once per
# program variant (station, single-bank, utility), but most of their sources
# never see which: only those that include qxlib/base/build_variant.h,
# directly or through other headers, compile differently. qx_split_variant
# sorts a list of sources into those two kinds, so the others are compiled
# once and their objects shared by every variant (build_variant.h refuses to
# be included where QX_VARIANT_FREE is defined, so a source that starts to
# read the variant stops the build until CMake is run again).

# Reads each file's quoted includes (all relative to src/) once, then marks
# every file that reaches build_variant.h, until no more are marked.
function(qx_find_variant_files out)
  file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
  set(marked qxlib/base/build_variant.h)
  set(pending "")
  foreach(f ${files})
    file(STRINGS ${CMAKE_SOURCE_DIR}/src/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    set(incs "")
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${l}")
      list(APPEND incs ${inc})
    endforeach()
    string(MAKE_C_IDENTIFIER "${f}" key)
    set(inc_${key} ${incs})
    if(NOT f IN_LIST marked)
      list(APPEND pending ${f})
    endif()
  endforeach()
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set(still "")
    foreach(f ${pending})
      string(MAKE_C_IDENTIFIER "${f}" key)
      set(hit FALSE)
      foreach(inc ${inc_${key}})
        if(inc IN_LIST marked)
          set(hit TRUE)
          break()
        endif()
      endforeach()
      if(hit)
        list(APPEND marked ${f})
        set(changed TRUE)
      else()
        list(APPEND still ${f})
      endif()
    endforeach()
    set(pending ${still})
  endwhile()
  set(${out} ${marked} PARENT_SCOPE)
endfunction()

qx_find_variant_files(QX_VARIANT_FILES)

# qx_split_variant(<sources> <free_var> <variant_var>): absolute source paths
# under src/ into those that compile alike in every variant and the rest.
function(qx_split_variant sources free_var variant_var)
  set(free "")
  set(variant "")
  foreach(s ${${sources}})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${s})
    if(rel IN_LIST QX_VARIANT_FILES)
      list(APPEND variant ${s})
    else()
      list(APPEND free ${s})
    endif()
  endforeach()
  set(${free_var} ${free} PARENT_SCOPE)
  set(${variant_var} ${variant} PARENT_SCOPE)
endfunction()

# qx_variant_free_objects(<name> SOURCES ... LINK ...): the sources that
# compile alike in every variant, once, as objects for each variant's library
# to take in; LINK gives them the include folders and options they need.
function(qx_variant_free_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LINK})
  target_compile_definitions(${name} PRIVATE QX_VARIANT_FREE=1)
endfunction()
