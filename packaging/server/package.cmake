# The server's Debian package, made by CPack from the install component
# "server" alone (the programs, their manual pages, the unit, the user and the
# state folder): `cmake --build build --target package-server` writes
# build/packages/quintara-server_VERSION-1_ARCH.deb. Included from the top
# folder, where CPack must be set up.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quintara)
set(CPACK_PACKAGE_VENDOR Quintara)
set(CPACK_PACKAGE_CONTACT "Quintara developers <developers@quintara.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Installed as on the target machine: under /usr, with the settings in /etc
# (see install-unit.cmake). DESTDIR staging lets the install code see /usr
# as its prefix, so that the unit names /usr/sbin/quintara-server.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quintara-server)
set(CPACK_DEBIAN_SERVER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "reference statistics server for uptime-reporting set-top boxes
quintara-server takes the uptime reports of the boxes' morvo daemons and
serves the rankings: the XML documents the boxes' viewer reads, web pages
and JSON. It keeps everything in one SQLite database. The package runs it
as a locked-down systemd service under its own system user, over
/var/lib/quintara/stats.db; quintara-fleet simulates a fleet of boxes.")
# The libraries from the programs themselves; the maintainer scripts make the
# user and the state folder with systemd's tools.
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "systemd-sysusers, systemd-tmpfiles")
set(server_debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${server_debian_dir}/postinst ${server_debian_dir}/prerm ${server_debian_dir}/postrm
    ${server_debian_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

add_custom_target(package-server
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  DEPENDS quintara-server quintara-fleet
  COMMENT "Making the server's Debian package in ${CPACK_PACKAGE_DIRECTORY}"
  VERBATIM)
