# Compiles the exercise table as it is and as a new exercise half added
# leaves it; the build must stop at the table's own checks, not run with an
# exercise that has no task.
# cmake -DCXX=... -DSOURCE_DIR=<src> -DWORK_DIR=<folder> -P exercise_table_check.cmake
foreach(var CXX SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(READ "${SOURCE_DIR}/exercises/exercise_row.h" rows)
file(READ "${SOURCE_DIR}/exercises/exercise_table.cpp" tasks)

set(last_row [[    {14, " Kniffel                   (6)", "Kniffel", {"lautschr.txt", 10}, 2, 1, 0b10, 2},]])
set(seventh_row [[    {15, " Tierlaute                 (7)", "Tierlaute", {"tiere.txt", 10}, 2, 1, 0b10, 1},]])
set(opposites_task [[{row(ExerciseKind::Opposites), nullptr, runOppositesTask},]])
set(spelling_task [[{row(ExerciseKind::SpellingPuzzle), nullptr, runSpellingTask},]])
foreach(needle last_row opposites_task spelling_task)
  string(FIND "${rows}${tasks}" "${${needle}}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the table no longer holds the line this check edits (${needle}): ${${needle}}")
  endif()
endforeach()

# compile(NAME ROWS TASKS EXPECTED): EXPECTED is "ok" or the text the
# compiler must stop with.
function(compile name row_text task_text expected)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/exercises/exercise_row.h" "${row_text}")
  file(WRITE "${dir}/exercise_table.cpp" "${task_text}")
  # The folder's copies come first; everything else from the sources.
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only -I "${dir}" -I "${SOURCE_DIR}" "${dir}/exercise_table.cpp"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: the table as it is does not compile:\n${out}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: compiled, but must stop with \"${expected}\"")
  else()
    string(FIND "${out}" "${expected}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${name}: stopped, but not with \"${expected}\":\n${out}")
    endif()
  endif()
  message(STATUS "${name}: as expected")
endfunction()

compile(as_it_is "${rows}" "${tasks}" ok)

string(REPLACE "${last_row}" "${last_row}\n${seventh_row}" seven_rows "${rows}")
compile(row_without_task "${seven_rows}" "${tasks}" "every row of exerciseRowTable needs its task here")

string(REPLACE "${opposites_task}" "@swap@" swapped "${tasks}")
string(REPLACE "${spelling_task}" "${opposites_task}" swapped "${swapped}")
string(REPLACE "@swap@" "${spelling_task}" swapped "${swapped}")
compile(tasks_out_of_place "${rows}" "${swapped}" "each task stands at its row's place and runs that row")
