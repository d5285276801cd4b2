# Precompiled headers: the standard library, GoogleTest and Qt Widgets headers
# that most sources include are parsed once per kind of target instead of in
# every source. A target's kind follows from what it links (GoogleTest, Qt
# Widgets, any Qt: Qt makes its users position-independent, and a header is
# only reused where the flags match). GCC refuses a header built under other
# flags with -Winvalid-pch, which -Werror turns into a failed build, never a
# silent slow one.

set(QX_PCH_STD <algorithm> <array> <atomic> <cstddef> <cstdint> <cstdio> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <utility> <vector>)
set(QX_PCH_TEST <gtest/gtest.h> <fstream> <sstream> <thread>)
set(QX_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox> <QHBoxLayout>
    <QLabel> <QLineEdit> <QListWidget> <QPlainTextEdit> <QPushButton> <QRadioButton> <QTabWidget> <QTimer>
    <QVBoxLayout> <QWidget>)

# Everything target links, directly or through the libraries it links.
function(qx_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(l ${links})
      # Drop generator expressions such as $<LINK_ONLY:...> around a name.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "^\\$<")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives each compiled target of the listed folders its kind's precompiled
# header, made once by a small target of that kind's own (qx_pch_<kind>), so
# no program waits for another program to be linked before it compiles.
function(qx_precompile_targets)
  # Only the builds that do not optimise (the tests', a developer's) take
  # them: optimising, GCC 12 warns falsely on std::string copies in sources
  # whose headers came precompiled, and a release is built once anyway.
  if(CMAKE_BUILD_TYPE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR t MATCHES "^qx_pch_")
        continue()
      endif()
      qx_link_closure(${t} closure)
      set(kind std)
      set(headers ${QX_PCH_STD})
      set(links "")
      foreach(qt Qt6::Core Qt6::Gui Qt6::Widgets)
        if(qt IN_LIST closure)
          set(kind qt)
          set(links Qt6::Gui)
        endif()
      endforeach()
      if(Qt6::Widgets IN_LIST closure)
        set(kind widgets)
        set(links Qt6::Widgets)
        list(APPEND headers ${QX_PCH_WIDGETS})
      endif()
      if(GTest::gtest IN_LIST closure)
        set(kind test_${kind})
        list(APPEND links GTest::gtest)
        list(APPEND headers ${QX_PCH_TEST})
      endif()
      set(donor qx_pch_${kind})
      if(NOT TARGET ${donor})
        set(src ${CMAKE_BINARY_DIR}/qx_pch/${kind}.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "// Only the precompiled header of its kind is made here.\n")
        add_library(${donor} OBJECT ${src})
        set_target_properties(${donor} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${donor} PRIVATE ${links})
        target_precompile_headers(${donor} PRIVATE ${headers})
      endif()
      target_precompile_headers(${t} REUSE_FROM ${donor})
    endforeach()
  endforeach()
endfunction()
