# The include scan the layering checks share (CheckLayers.cmake for the
# engine and the platform layer, CheckGameLayers.cmake for the game):
# include()d by them, it finds the folders of a part of the tree and what
# each of their files includes of ours.

# An include of ours, quoted and named from the top of the tree:
# "top/folder/header".
set(scan_include_regex "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/([a-z_0-9]+)/([^\"]+)\"")

# The includes of ours in one file, as a list of "top/folder/header".
function(scan_read_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(result "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${scan_include_regex}")
      list(APPEND result "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}/${CMAKE_MATCH_3}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The names of the folders directly inside `dir`.
function(scan_folders dir out)
  file(GLOB entries LIST_DIRECTORIES true ${dir}/*)
  set(result "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
      get_filename_component(name ${entry} NAME)
      list(APPEND result ${name})
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Runs the macro named `visit` once for every include of ours in the headers
# and sources of ${root}/${dir} and its sub-folders, in the caller's scope,
# with `rel` (the including file, relative to root), `inc`
# ("top/folder/header"), `top`, `other` (the included folder) and `header`
# set. The macro decides with if/elseif alone (a macro's continue() or
# return() would act on the caller).
macro(scan_includes root dir visit)
  file(GLOB_RECURSE _scan_files ${root}/${dir}/*.h ${root}/${dir}/*.cpp)
  foreach(_scan_file IN LISTS _scan_files)
    file(RELATIVE_PATH rel ${root} ${_scan_file})
    scan_read_includes(${_scan_file} _scan_includes)
    foreach(inc IN LISTS _scan_includes)
      string(REGEX MATCH "^([a-z]+)/([a-z_0-9]+)/(.+)$" _scan_match "${inc}")
      set(top ${CMAKE_MATCH_1})
      set(other ${CMAKE_MATCH_2})
      set(header ${CMAKE_MATCH_3})
      cmake_language(CALL ${visit})
    endforeach()
  endforeach()
endmacro()
