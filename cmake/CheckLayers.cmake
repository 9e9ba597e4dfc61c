# Build check of the engine's layering, run as a test:
#   cmake -DROOT=<source tree> -P CheckLayers.cmake
# Each engine module may include only modules below it, and of those only the
# public headers (the module's contract headers and what they include). The
# platform layer includes nothing of ours. A module missing from the list
# below fails the check until it is given its place.

cmake_minimum_required(VERSION 3.25)

# Lowest first; zarnel (the engine's start-up) stands above every other module.
set(layers kernel input sound display actor gui effects collision physics zarnel)

# The contract headers of each module; a module not named here publishes its
# z*.h headers that are not internal.
set(roots_kernel zkernel.h zmaths.h zfiles.h zresource.h zsave.h zshapes.h)
set(roots_sound zsound.h zsound_cues.h)
set(roots_display zdisplay.h)
set(roots_actor zactor.h)
set(roots_effects teffects.h)
set(roots_collision zcollision.h)

include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)

set(failures "")

scan_folders(${ROOT}/engine modules)
foreach(name IN LISTS modules)
  list(FIND layers ${name} rank)
  if(rank LESS 0)
    list(APPEND failures "engine/${name} has no place in the layer list of cmake/CheckLayers.cmake")
  endif()
endforeach()

# Public headers: the roots and every header of the same module they reach.
foreach(m IN LISTS modules)
  if(DEFINED roots_${m})
    set(queue ${roots_${m}})
  else()
    file(GLOB candidates RELATIVE ${ROOT}/engine/${m} ${ROOT}/engine/${m}/z*.h)
    list(FILTER candidates EXCLUDE REGEX "_internal\\.h$")
    set(queue ${candidates})
  endif()
  set(public_${m} "")
  while(queue)
    list(POP_FRONT queue header)
    if(header IN_LIST public_${m} OR NOT EXISTS ${ROOT}/engine/${m}/${header})
      continue()
    endif()
    list(APPEND public_${m} ${header})
    scan_read_includes(${ROOT}/engine/${m}/${header} reached)
    foreach(r IN LISTS reached)
      if(r MATCHES "^engine/${m}/(.+)$")
        list(APPEND queue ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endwhile()
endforeach()

# An include from engine module `m` (of layer `rank`).
macro(check_engine_include)
  if(top STREQUAL "platform" OR (top STREQUAL "engine" AND other STREQUAL m))
  elseif(NOT top STREQUAL "engine")
    list(APPEND failures "${rel} includes ${inc}, above the engine")
  else()
    list(FIND layers ${other} other_rank)
    if(rank GREATER_EQUAL 0 AND other_rank GREATER_EQUAL rank)
      list(APPEND failures "${rel} includes ${inc} of a module above it")
    elseif(NOT header IN_LIST public_${other})
      list(APPEND failures "${rel} includes ${inc}, an internal header of another module")
    endif()
  endif()
endmacro()

foreach(m IN LISTS modules)
  list(FIND layers ${m} rank)
  scan_includes(${ROOT} engine/${m} check_engine_include)
endforeach()

macro(check_platform_include)
  if(NOT top STREQUAL "platform")
    list(APPEND failures "${rel} includes ${inc}: the platform layer depends on nothing of ours")
  endif()
endmacro()
scan_includes(${ROOT} platform check_platform_include)

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
list(LENGTH modules count)
message(STATUS "Layering holds for ${count} engine modules and the platform layer")
