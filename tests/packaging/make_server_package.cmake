# Test fixture: makes the server's Debian package afresh with the target a
# packager uses, and fails unless exactly that package is then there.
file(GLOB old_packages "${PACKAGE_DIR}/${PACKAGE_STEM}*.deb")
if(old_packages)  # none in a fresh build
  file(REMOVE ${old_packages})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target package-server
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the target package-server failed:\n${out}")
endif()
file(GLOB packages "${PACKAGE_DIR}/${PACKAGE_STEM}*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "package-server made ${count} packages named ${PACKAGE_STEM}*.deb in ${PACKAGE_DIR}:\n${out}")
endif()
