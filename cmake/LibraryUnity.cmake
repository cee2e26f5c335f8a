# The libraries' and the program's own units compile in batches: each batch
# one unit (a unity build) of up to LUMERAK_UNITY_LIBRARY_BATCH files of one
# folder, sixteen unless the build says otherwise. A batch reads the
# project's headers once and generates the code of their inline functions
# and templates once for all its files, which halves what those folders
# cost to compile. Sixteen files to a batch rather than eight take nearly
# a quarter off what the libraries' units cost the compiler in the
# sanitizer build, and the largest unit stays under a gigabyte. A batch
# never crosses a folder, so that the include floors (scripts/floors)
# judge each batch by the one folder its files belong to, and the files of
# one folder are the ones that know each other's names.
#
# What it asks of a library file: its file-scope names (static, or in its
# anonymous namespace) and its macros stay apart from those of the other
# files of its folder: no name a file keeps to itself is defined by another
# file of the folder, even as an overload that would compile (a call could
# then silently take the other file's), and a macro a file defines is
# undefined at its end. A clash of the same name fails the build of the
# batch, naming both files. A file that cannot is compiled alone:
# set_source_files_properties(FILE PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
#
#   lumerak_unity_by_folder(TARGET)
option(LUMERAK_UNITY_LIBRARIES "Compile the libraries' and the program's units in batches (unity build)" ON)
set(LUMERAK_UNITY_LIBRARY_BATCH 16 CACHE STRING "Library units per unity batch")

function(lumerak_unity_by_folder target)
  if(NOT LUMERAK_UNITY_LIBRARIES)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder_name ${CMAKE_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder_name}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key})
    endif()
    list(APPEND files_${key} ${path})
  endforeach()
  foreach(key ${folders})
    list(SORT files_${key})
    set(count 0)
    foreach(path ${files_${key}})
      math(EXPR batch "${count} / ${LUMERAK_UNITY_LIBRARY_BATCH}")
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${batch}")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
