# Runs while installing: writes the init script with the binary's and the
# defaults file's final paths, taken from the prefix of this installation.
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir SBINDIR SYSCONFDIR)
  set(path "${QUINTARA_INIT_${dir}}")
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${prefix}/${path}")
  endif()
  set(full_${dir} "${path}")
endforeach()
set(QUINTARA_INIT_DAEMON "${full_SBINDIR}/morvo")
set(QUINTARA_INIT_DEFAULTS "${full_SYSCONFDIR}/default/morvo")
configure_file("${QUINTARA_INIT_TEMPLATE}" "${QUINTARA_INIT_OUTPUT}" @ONLY)
