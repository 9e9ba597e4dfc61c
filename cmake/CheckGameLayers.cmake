# Build check of the game's floors, run as a test:
#   cmake -DROOT=<source tree> -P CheckGameLayers.cmake
# Each folder of game/ includes only folders on the floors below its own, and
# below the game only the engine, the level runtime and the platform layer.
# Folders on one floor stand side by side: one includes another of its floor
# only where the sub-order below says so. A folder missing from the floors
# fails the check until it is given its place.

cmake_minimum_required(VERSION 3.25)

# Lowest first; the folders of one floor are separated by spaces. characters/
# and ai/ have their place before they exist.
set(floors
    "tovenar config"
    "shell"
    "audio fx overlay"
    "world"
    "entities characters ai"
    "hud frontend devtools"
    "stage")

# Sub-orders within a floor: beside_<folder> names the folders of its own floor
# that it may include.
set(beside_overlay audio)  # menus play their sounds
set(beside_fx audio)  # sparks crackle, shell casings clink
set(beside_characters entities)  # a person is a destructable entity of the level

set(include_regex "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/([a-z_0-9]+)/([^\"]+)\"")

set(rank 0)
foreach(floor IN LISTS floors)
  string(REPLACE " " ";" folders "${floor}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(failures "")
file(GLOB folder_dirs LIST_DIRECTORIES true ${ROOT}/game/*)
set(folders "")
foreach(dir IN LISTS folder_dirs)
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    list(APPEND folders ${name})
    if(NOT DEFINED rank_${name})
      list(APPEND failures "game/${name} has no floor in cmake/CheckGameLayers.cmake")
    endif()
  endif()
endforeach()

foreach(folder IN LISTS folders)
  if(NOT DEFINED rank_${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources ${ROOT}/game/${folder}/*.h ${ROOT}/game/${folder}/*.cpp)
  foreach(file IN LISTS sources)
    file(RELATIVE_PATH rel ${ROOT} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "${include_regex}")
        continue()
      endif()
      set(top ${CMAKE_MATCH_1})
      set(other ${CMAKE_MATCH_2})
      set(inc "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}/${CMAKE_MATCH_3}")
      if(top MATCHES "^(engine|runtime|platform)$")
        continue()
      elseif(NOT top STREQUAL "game")
        list(APPEND failures "${rel} includes ${inc}, which is not below the game")
      elseif(other STREQUAL folder)
        continue()
      elseif(NOT DEFINED rank_${other})
        list(APPEND failures "${rel} includes ${inc} of a folder with no floor")
      elseif(rank_${other} GREATER rank_${folder})
        list(APPEND failures "${rel} includes ${inc} of a floor above it")
      elseif(rank_${other} EQUAL rank_${folder} AND NOT other IN_LIST beside_${folder})
        list(APPEND failures "${rel} includes ${inc} of its own floor, outside the sub-order")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Game layering broken:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "Layering holds for ${count} game folders")
