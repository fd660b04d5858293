# Installs the build into a scratch prefix and checks what XScreenSaver needs:
# the program, the hack description in its configuration folder and the
# program reachable from its hack folder.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/lumen-scene share/xscreensaver/config/lumen-scene.xml libexec/xscreensaver/lumen-scene)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/libexec/xscreensaver/lumen-scene" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^lumen-scene ")
  message(FATAL_ERROR "the hack folder's lumen-scene does not run: ${result} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
