# Test fixture: installs the build afresh, once into DESTDIR under the prefix
# it was configured with and, when PREFIX_RUN, once with --prefix elsewhere.
file(GLOB old_work_dirs "${TREE}-work-*")
file(REMOVE_RECURSE "${TREE}" ${old_work_dirs})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${TREE}/destdir ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install with DESTDIR failed:\n${out}")
endif()
if(PREFIX_RUN)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${TREE}/prefix
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install with --prefix failed:\n${out}")
  endif()
endif()
