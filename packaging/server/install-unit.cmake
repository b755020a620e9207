# Runs while installing: writes the server's systemd unit with the program's and
# the options file's final paths, taken from this installation's prefix, and
# installs the unit and the options file.
#
# Settings are looked for in /etc when the prefix is /usr (as in the Debian
# package), as GNUInstallDirs has it; elsewhere in SYSCONFDIR under the prefix.
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
function(full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
full_path(sbindir "${QUINTARA_UNIT_SBINDIR}")
full_path(unitdir "${QUINTARA_UNIT_UNITDIR}")
if(prefix STREQUAL "/usr" AND NOT IS_ABSOLUTE "${QUINTARA_UNIT_SYSCONFDIR}")
  set(sysconfdir "/etc")
else()
  full_path(sysconfdir "${QUINTARA_UNIT_SYSCONFDIR}")
endif()

set(QUINTARA_SERVER_PROGRAM "${sbindir}/quintara-server")
set(QUINTARA_SERVER_OPTIONS_FILE "${sysconfdir}/default/quintara-server")
# A folder of this installation's own: installations for other prefixes (the
# package's and the tests') may run at the same time.
string(RANDOM LENGTH 12 work_name)
set(work "${QUINTARA_UNIT_WORK_DIR}/${work_name}")
configure_file("${QUINTARA_UNIT_SOURCE_DIR}/quintara-server.service.in" "${work}/quintara-server.service" @ONLY)
configure_file("${QUINTARA_UNIT_SOURCE_DIR}/quintara-server.default" "${work}/quintara-server" COPYONLY)
set(mode FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${work}/quintara-server.service" DESTINATION "${unitdir}" ${mode})
# The options file is the operator's once installed: a later installation
# leaves it as it is (the package's is a conffile, which dpkg looks after).
set(options_file "$ENV{DESTDIR}${QUINTARA_SERVER_OPTIONS_FILE}")
if(EXISTS "${options_file}")
  message(STATUS "Kept: ${options_file}")
else()
  file(INSTALL "${work}/quintara-server" DESTINATION "${sysconfdir}/default" ${mode})
endif()
file(REMOVE_RECURSE "${work}")
