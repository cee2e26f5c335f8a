# Which library a file goes to is guessed by hand: the top CMakeLists.txt
# lists the platform's files without windows (PLATFORM_CORE_NAMES,
# PLATFORM_GUI_NAMES) and the image library's files that need windows
# (LUMERAK_WINDOW_NAMES). A wrong guess shows in the Release link (-z defs),
# or not at all in the sanitizer builds; this check shows it when the
# project is configured. It reads the includes of every file of
# platform_core, platform_gui and lumerak_core and stops with the file and
# the include when one names a header of a library above:
#
#   platform_core  nothing of Qt, of platform_gui or platform, of the image
#                  library or of the program;
#   platform_gui   nothing of Qt, of platform, of the image library or of
#                  the program;
#   lumerak_core   nothing of Qt, of platform (the window library), of
#                  lumerak (views, dialogs, acquisition and the lower
#                  folders' window files) or of the program.
#
# A header's library is that of its folder, or for platform/ that of the
# .cpp of its name; a platform header without a .cpp goes with the highest
# library of what it includes. Only direct includes are read, but the
# headers of each library are read too, so a header that pulls in a library
# above fails where it is.

# Includes that go up, each with why. The list is empty and may only stay
# so: reach what is above through a hook its library declares, or move what
# the lower library needs down into it. (A listed include that has gone
# fails the check too.)
set(LUMERAK_LIBRARY_INCLUDES_UP)

function(lumerak_check_library_includes)
  set(root ${CMAKE_SOURCE_DIR})
  # The library of each file of the tree the check knows, by path from root.
  foreach(name ${PLATFORM_CORE_NAMES})
    set(lib_platform/${name}.cpp platform_core)
    set(lib_platform/${name}.h platform_core)
  endforeach()
  foreach(name ${PLATFORM_GUI_NAMES})
    set(lib_platform/${name}.cpp platform_gui)
    set(lib_platform/${name}.h platform_gui)
  endforeach()
  file(GLOB platform_files RELATIVE ${root} ${root}/platform/*.cpp ${root}/platform/*.h
       ${root}/platform/backends/*.h)
  set(derived)
  foreach(file ${platform_files})
    if(NOT DEFINED lib_${file})
      string(REGEX REPLACE "\\.(h|cpp)$" ".cpp" own_cpp ${file})
      if(EXISTS ${root}/${own_cpp} AND NOT file MATCHES "^platform/backends/")
        set(lib_${file} platform)
      else()
        list(APPEND derived ${file})
        set(lib_${file} platform_core)
      endif()
    endif()
  endforeach()
  foreach(file ${LUMERAK_CORE_SOURCES})
    file(RELATIVE_PATH rel ${root} ${file})
    set(lib_${rel} lumerak_core)
  endforeach()
  foreach(file ${LUMERAK_SOURCES})
    file(RELATIVE_PATH rel ${root} ${file})
    set(lib_${rel} lumerak)
  endforeach()

  # What each library may include, from its own files up.
  set(allowed_platform_core platform_core system)
  set(allowed_platform_gui platform_core platform_gui system)
  set(allowed_lumerak_core platform_core platform_gui lumerak_core system)
  set(rank_platform_core 0)
  set(rank_platform_gui 1)
  set(rank_platform 2)
  set(rank_qt 2)

  # The includes of every file read, once: "library|header|as written"
  # entries, the library settled later for headers without a .cpp.
  set(checked)
  foreach(name ${PLATFORM_CORE_NAMES} ${PLATFORM_GUI_NAMES})
    foreach(ext cpp h)
      if(EXISTS ${root}/platform/${name}.${ext})
        list(APPEND checked platform/${name}.${ext})
      endif()
    endforeach()
  endforeach()
  foreach(file ${LUMERAK_CORE_SOURCES})
    file(RELATIVE_PATH rel ${root} ${file})
    list(APPEND checked ${rel})
  endforeach()
  foreach(file ${checked} ${derived})
    file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(dir ${file} DIRECTORY)
    set(found)
    foreach(line ${lines})
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)")
        continue()
      endif()
      set(bracket ${CMAKE_MATCH_1})
      set(written ${CMAKE_MATCH_2})
      # The header: beside the file first for "...", else from the project
      # root. Its library: as known, else by its folder; Qt's headers by
      # their names; anything else is the system's.
      set(header)
      if(bracket STREQUAL "\"")
        cmake_path(SET beside NORMALIZE "${dir}/${written}")
        if(DEFINED lib_${beside} OR EXISTS ${root}/${beside})
          set(header ${beside})
        endif()
      endif()
      if(NOT header)
        cmake_path(SET header NORMALIZE "${written}")
      endif()
      if(DEFINED lib_${header})
        set(lib ${lib_${header}})
      elseif(header MATCHES "^(app|tests|bench|fuzz|plugins)/")
        set(lib program)
      elseif(header MATCHES "^(views|dialogs|acquisition)/")
        set(lib lumerak)
      elseif(bracket STREQUAL "<" AND written MATCHES "^Q")
        set(lib qt)
      else()
        set(lib system)
      endif()
      list(APPEND found "${lib}|${header}|${written}")
    endforeach()
    set(includes_${file} ${found})
  endforeach()

  # A platform header without a .cpp of its own goes with the highest
  # library of what it includes (such headers within such headers settled
  # over a few passes).
  foreach(pass 1 2 3)
    foreach(file ${derived})
      set(rank ${rank_${lib_${file}}})
      foreach(entry ${includes_${file}})
        string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|" _ "${entry}")
        set(lib ${CMAKE_MATCH_1})
        if(CMAKE_MATCH_2 IN_LIST derived)
          set(lib ${lib_${CMAKE_MATCH_2}})
        endif()
        if(DEFINED rank_${lib} AND rank_${lib} GREATER rank)
          set(rank ${rank_${lib}})
        endif()
      endforeach()
      foreach(lib platform_core platform_gui platform)
        if(rank_${lib} EQUAL rank)
          set(lib_${file} ${lib})
        endif()
      endforeach()
    endforeach()
  endforeach()

  set(faults)
  set(listed_up)
  foreach(file ${checked})
    set(own ${lib_${file}})
    foreach(entry ${includes_${file}})
      string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" _ "${entry}")
      set(lib ${CMAKE_MATCH_1})
      set(written ${CMAKE_MATCH_3})
      if(CMAKE_MATCH_2 IN_LIST derived)
        set(lib ${lib_${CMAKE_MATCH_2}})
      endif()
      if(NOT lib IN_LIST allowed_${own} AND "${file}|${written}" IN_LIST LUMERAK_LIBRARY_INCLUDES_UP)
        list(APPEND listed_up "${file}|${written}")
      elseif(NOT lib IN_LIST allowed_${own})
        if(lib STREQUAL "qt")
          set(what "Qt")
        else()
          set(what "of the library ${lib}")
        endif()
        string(APPEND faults "\n  ${file} (${own}) includes ${written}, which is ${what}")
      endif()
    endforeach()
  endforeach()
  foreach(entry ${LUMERAK_LIBRARY_INCLUDES_UP})
    if(NOT entry IN_LIST listed_up)
      string(REPLACE "|" " includes " entry "${entry}")
      string(APPEND faults "\n  listed in LUMERAK_LIBRARY_INCLUDES_UP but no longer so: ${entry} (take the line out)")
    endif()
  endforeach()
  if(faults)
    message(FATAL_ERROR "A file includes a header of a library above its own:${faults}\n"
            "Move the file up (PLATFORM_CORE_NAMES, PLATFORM_GUI_NAMES, LUMERAK_WINDOW_NAMES in "
            "CMakeLists.txt) or reach the code above through a hook its library declares.")
  endif()
endfunction()
