# Installs the build into a scratch prefix and checks what XScreenSaver and a
# desktop need: the program, the hack description in XScreenSaver's
# configuration folder, the program reachable from its hack folder, the
# manual page and the screen-saver desktop entry. Then installs again with
# --strip and checks that the program lost its debugging sections and still runs.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/lumen-scene share/xscreensaver/config/lumen-scene.xml libexec/xscreensaver/lumen-scene
             share/man/man6/lumen-scene.6 share/applications/screensavers/lumen-scene.desktop)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/screensavers/lumen-scene.desktop" desktop)
if(NOT desktop MATCHES "\nCategories=Screensaver;" OR NOT desktop MATCHES "\nExec=lumen-scene --root")
  message(FATAL_ERROR "the desktop entry is not a screen saver's:\n${desktop}")
endif()
execute_process(COMMAND "${PREFIX}/libexec/xscreensaver/lumen-scene" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^lumen-scene ")
  message(FATAL_ERROR "the hack folder's lumen-scene does not run: ${result} ${version}")
endif()

find_program(READELF readelf REQUIRED)
function(debug_sections program out)
  execute_process(COMMAND ${READELF} -S --wide "${program}" OUTPUT_VARIABLE sections RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${program}")
  endif()
  string(REGEX MATCHALL "\\.debug_[a-z_]+" found "${sections}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" --strip RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed: ${result}")
endif()
debug_sections("${PREFIX}/bin/lumen-scene" left)
if(left)
  message(FATAL_ERROR "cmake --install --strip left debugging sections: ${left}")
endif()
execute_process(COMMAND "${PREFIX}/libexec/xscreensaver/lumen-scene" --version RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the stripped program does not run: ${result}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
