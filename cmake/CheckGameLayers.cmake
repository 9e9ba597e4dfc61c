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
set(beside_ai characters entities)  # the AI drives the people and reads the hiding points

include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)

set(rank 0)
foreach(floor IN LISTS floors)
  string(REPLACE " " ";" folders "${floor}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(failures "")
scan_folders(${ROOT}/game folders)
foreach(name IN LISTS folders)
  if(NOT DEFINED rank_${name})
    list(APPEND failures "game/${name} has no floor in cmake/CheckGameLayers.cmake")
  endif()
endforeach()

# An include from game folder `folder`.
macro(check_game_include)
  if(top MATCHES "^(engine|runtime|platform)$" OR (top STREQUAL "game" AND other STREQUAL folder))
  elseif(NOT top STREQUAL "game")
    list(APPEND failures "${rel} includes ${inc}, which is not below the game")
  elseif(NOT DEFINED rank_${other})
    list(APPEND failures "${rel} includes ${inc} of a folder with no floor")
  elseif(rank_${other} GREATER rank_${folder})
    list(APPEND failures "${rel} includes ${inc} of a floor above it")
  elseif(rank_${other} EQUAL rank_${folder} AND NOT other IN_LIST beside_${folder})
    list(APPEND failures "${rel} includes ${inc} of its own floor, outside the sub-order")
  endif()
endmacro()

foreach(folder IN LISTS folders)
  if(DEFINED rank_${folder})
    scan_includes(${ROOT} game/${folder} check_game_include)
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Game layering broken:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "Layering holds for ${count} game folders")
