# Where the deliverables take their platform interfaces from: our stand-ins by
# default, or a renderer's and a host's own headers and libraries.
set(MOTEFALL_RENDERER_INCLUDE_DIR "" CACHE PATH
    "Folder of the renderer's ri.h (and rx.h where it has one); empty: our stand-in's")
set(MOTEFALL_RENDERER_LIBRARY "" CACHE FILEPATH
    "The renderer's library, linked by both deliverables; optional on Linux")
set(MOTEFALL_HOST_DEVKIT_DIR "" CACHE PATH
    "The host's developer kit (include/maya, lib) the plug-in builds against; empty: our stand-in")

# The renderer's headers. Our procedural does not include rx.h: it declares the
# two Rx calls itself and looks them up at run time.
add_library(motefall_renderer_headers INTERFACE)
if(MOTEFALL_RENDERER_INCLUDE_DIR)
  if(NOT EXISTS "${MOTEFALL_RENDERER_INCLUDE_DIR}/ri.h")
    message(FATAL_ERROR "motefall: MOTEFALL_RENDERER_INCLUDE_DIR (${MOTEFALL_RENDERER_INCLUDE_DIR}) has no ri.h")
  endif()
  target_include_directories(motefall_renderer_headers INTERFACE "${MOTEFALL_RENDERER_INCLUDE_DIR}")
else()
  target_include_directories(motefall_renderer_headers INTERFACE "${CMAKE_SOURCE_DIR}/platform/renderer/include")
endif()
if(MOTEFALL_RENDERER_LIBRARY AND NOT EXISTS "${MOTEFALL_RENDERER_LIBRARY}")
  message(FATAL_ERROR "motefall: MOTEFALL_RENDERER_LIBRARY (${MOTEFALL_RENDERER_LIBRARY}) does not exist")
endif()

# A Linux module may leave its Ri/Rx calls to the process that loads it (the
# renderer, or our ribexpand); elsewhere a module links the library it calls.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(MOTEFALL_RESOLVE_FROM_LOADER ON)
else()
  set(MOTEFALL_RESOLVE_FROM_LOADER OFF)
endif()

# motefall_link_renderer(<target> [STAND_IN]): links the named renderer library;
# without one, the stand-in's where the module cannot leave the calls to its
# loader, or where STAND_IN asks for it while our own headers are in use.
function(motefall_link_renderer target)
  cmake_parse_arguments(L "STAND_IN" "" "" ${ARGN})
  target_link_libraries(${target} PRIVATE motefall_renderer_headers)
  if(MOTEFALL_RENDERER_LIBRARY)
    target_link_libraries(${target} PRIVATE "${MOTEFALL_RENDERER_LIBRARY}")
  elseif(NOT MOTEFALL_RESOLVE_FROM_LOADER OR (L_STAND_IN AND NOT MOTEFALL_RENDERER_INCLUDE_DIR))
    target_link_libraries(${target} PRIVATE ri)
  endif()
endfunction()
