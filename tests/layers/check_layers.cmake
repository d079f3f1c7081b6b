# The layer check on a small tree: the tree as it is keeps the layers and
# passes; each case below adds one include (or folder) that breaks a rule,
# and the check must fail naming the file.
#
#   cmake -DCHECK=<check_core_includes.cmake> -DFIXTURE=<fixture/src> -DWORK=<scratch> -P check_layers.cmake

# file | what is added to it | a piece of the message
set(CASES
  "base/program.h|#include \"tabs/tab_table.h\"|base includes tabs/tab_table.h of the higher layer tabs"
  "crashkit/crash_kit.h|#include \"base/program.h\"|of the higher layer base"
  "tabs/tab_table.cpp|#include \"page/address_bar.h\"|of the higher layer page"
  "page/address_bar.cpp|#include \"frame/layout.h\"|of the higher layer frame"
  "frame/layout.cpp|#include \"settings/settings_store.h\"|of the higher layer settings"
  "settings/settings_store.cpp|#include \"app/dispatch.h\"|of the higher layer app"
  "frame/layout.cpp|#include <app/dispatch.h>|of the higher layer app"
  "page/address_bar.cpp|#include \"platform/gtk/web_view.h\"|the core includes the backend header"
  "crashkit/crash_kit.h|#include \"platform/win32/win32_crash.h\"|the core includes the backend header"
  "frame/layout.cpp|#include <gtk/gtk.h>|includes the toolkit header"
  "app/dispatch.cpp|#  include <windows.h>|includes the toolkit header"
  "tabs/tab_table.cpp|#include \"tab_strip.h\"|does not start at src/"
  "platform/gtk/gtk_platform.cpp|#include \"base/text.h\"|the backend includes the core header"
  "platform/runtime/runtime.cpp|#include \"tabs/tab_table.h\"|the backend includes the core header"
  "platform/common/gbk.h|#include \"base/text.h\"|lies under the core"
  "platform/platform.h|#include \"platform/headless/headless_platform.h\"|lies under the core"
  "extras/more.cpp|#include \"base/program.h\"|a folder of no layer"
  "platform/qt/qt_platform.cpp|#include \"platform/platform.h\"|a folder of no layer"
)

function(run_check tree rc_out err_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${tree} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${rc_out} ${rc} PARENT_SCOPE)
  set(${err_out} "${out}${err}" PARENT_SCOPE)
endfunction()

function(fresh_tree tree)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${FIXTURE}/ DESTINATION ${tree})
endfunction()

set(failures "")
set(tree ${WORK}/src)

fresh_tree(${tree})
run_check(${tree} rc err)
if(NOT rc EQUAL 0)
  list(APPEND failures "the tree that keeps the layers was refused:\n${err}")
endif()

foreach(case ${CASES})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expect)
  fresh_tree(${tree})
  file(APPEND ${tree}/${file} "${line}\n")
  run_check(${tree} rc err)
  string(FIND "${err}" "${expect}" at)
  get_filename_component(dir ${file} DIRECTORY)
  string(FIND "${err}" "src/${dir}" named)
  if(rc EQUAL 0)
    list(APPEND failures "${file} + ${line}: passed")
  elseif(at EQUAL -1 OR named EQUAL -1)
    list(APPEND failures "${file} + ${line}: failed without \"${expect}\" for src/${dir}:\n${err}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures)
  string(REPLACE ";" "\n" msg "${failures}")
  message(FATAL_ERROR "${msg}")
endif()
list(LENGTH CASES n)
message(STATUS "the layer check passed the good tree and refused ${n} broken ones")
