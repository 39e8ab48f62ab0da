# cmake -DBUILD=<build folder> -DWORK=<scratch folder> -P install_test.cmake
#
# Installs BUILD into WORK/prefix, then, with the installed programs only:
# writes a one-scene game with qvwrite, runs it in development mode through
# the installed stand-in compiler, packs it with qvpack and runs the pack,
# then appends the pack to the engine and runs that.

function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

# Runs a command; fails with its output unless it ends with status 0.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("${ARGN}\nended with ${status}\n${out}\n${err}")
  endif()
  set(run_errors "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(bin ${prefix}/bin)
set(doc ${prefix}/share/doc/qvengine)
foreach(file ${bin}/qvengine ${bin}/qvwrite ${bin}/qvpack ${bin}/qvreg ${bin}/qv_standin_compiler
             ${doc}/README.md ${doc}/NOTICES.txt ${doc}/docs/environment.md)
  if(NOT EXISTS ${file})
    fail("not installed: ${file}")
  endif()
endforeach()
file(READ ${doc}/NOTICES.txt notices)
if(NOT notices MATCHES "zlib" OR NOT notices MATCHES "libpng")
  fail("NOTICES.txt lacks the libraries' notices:\n${notices}")
endif()

# One scene: a generated picture over the whole window.
file(WRITE ${WORK}/scene.qvd [=[
title "Installed"
size 320 240
image cg\bg.png 320 240 gradient 0x203060 0xE0A040 vertical
script start.txt
label SYSTEM_START
  cg name="bg" file="cg/bg.png" priority=1
label IDLE
  wait frames=1
  jump IDLE
]=])
run(${bin}/qvwrite ${WORK}/scene.qvd ${WORK}/written)

# Runs a game headless for a few frames; its last frame goes to FRAME. A
# development run that misses a file says so on the standard error.
file(MAKE_DIRECTORY ${WORK}/runtime)
file(CHMOD ${WORK}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
function(run_game program game frame)
  run(${CMAKE_COMMAND} -E env QV_PLATFORM=null QV_CLOCK=virtual QV_FRAMES=5 QV_GAME_DIR=${game}
      QV_LOCK_DIR=${WORK}/locks QV_DUMP_FRAME=${frame} XDG_RUNTIME_DIR=${WORK}/runtime ${program})
  if(run_errors MATCHES "qvengine:")
    fail("${program} in ${game}:\n${run_errors}")
  endif()
  if(NOT EXISTS ${frame})
    fail("${program} in ${game} wrote no frame")
  endif()
endfunction()

# Development mode: the compiled files come from the stand-in compiler.
set(dev ${WORK}/dev)
file(MAKE_DIRECTORY ${dev}/system/ZERuz/output)
file(COPY_FILE ${bin}/qv_standin_compiler ${dev}/system/ZERuz/ZERuz.exe)
file(COPY ${WORK}/written/qvbin DESTINATION ${dev}/system/ZERuz/output)
file(COPY ${WORK}/written/cg DESTINATION ${dev})
run_game(${bin}/qvengine ${dev} ${WORK}/dev.png)

# Released: one pack beside the engine, then the pack appended to it.
file(MAKE_DIRECTORY ${WORK}/release)
run(${bin}/qvpack pack ${WORK}/release/data.qpf ${WORK}/written)
run_game(${bin}/qvengine ${WORK}/release ${WORK}/release.png)
file(MAKE_DIRECTORY ${WORK}/appended)
run(${bin}/qvpack append ${bin}/qvengine ${WORK}/release/data.qpf ${WORK}/appended/game)
run_game(${WORK}/appended/game ${WORK}/appended ${WORK}/appended.png)

# The three runs showed the same picture.
file(SHA256 ${WORK}/dev.png dev_frame)
foreach(frame release appended)
  file(SHA256 ${WORK}/${frame}.png other)
  if(NOT other STREQUAL dev_frame)
    fail("the ${frame} run showed another picture than the development run")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
