# Runs when the install runs: CMAKE_INSTALL_PREFIX is then the prefix of this install (--prefix), and
# file(INSTALL) puts DESTDIR in front of each place it writes, so DESTDIR never enters what the files say.
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")
set(KESTREL_SBIN_DIR "${prefix}/sbin")
# The sample's fresh key passes through here: others may not look in, whatever the umask or an
# earlier install left.
file(MAKE_DIRECTORY "${KESTREL_STAGING_DIR}")
file(CHMOD "${KESTREL_STAGING_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

configure_file("${KESTREL_PACKAGING_DIR}/kestreld.service.in" "${KESTREL_STAGING_DIR}/kestreld.service" @ONLY)
file(INSTALL DESTINATION "${prefix}/lib/systemd/system" TYPE FILE FILES "${KESTREL_STAGING_DIR}/kestreld.service")

# The sample is written once: an existing configuration is the administrator's, and so is its key.
set(config "$ENV{DESTDIR}${KESTREL_CONFIG_DIR}/kestreld.conf")
if(EXISTS "${config}")
    message(STATUS "Keeping: ${config}")
else()
    file(READ /dev/urandom KESTREL_SHARED_KEY LIMIT 16 HEX)
    string(LENGTH "${KESTREL_SHARED_KEY}" key_length)
    if(NOT key_length EQUAL 32)
        message(FATAL_ERROR "Cannot read 16 random bytes from /dev/urandom for the sample configuration's key.")
    endif()
    configure_file("${KESTREL_PACKAGING_DIR}/kestreld.conf.in" "${KESTREL_STAGING_DIR}/kestreld.conf" @ONLY)
    # It holds a secret: its owner alone reads it.
    file(INSTALL DESTINATION "${KESTREL_CONFIG_DIR}" TYPE FILE FILES "${KESTREL_STAGING_DIR}/kestreld.conf"
         PERMISSIONS OWNER_READ OWNER_WRITE)
    file(REMOVE "${KESTREL_STAGING_DIR}/kestreld.conf")
endif()

# Without --config the daemon reads kestreld.conf beside the program: a link there to the sample,
# relative, so that it holds under DESTDIR. A file or link already there is the administrator's.
set(beside "$ENV{DESTDIR}${prefix}/lib/kestrel/kestreld.conf")
if(EXISTS "${beside}" OR IS_SYMLINK "${beside}")
    message(STATUS "Keeping: ${beside}")
else()
    file(RELATIVE_PATH target "${prefix}/lib/kestrel" "${KESTREL_CONFIG_DIR}/kestreld.conf")
    message(STATUS "Installing: ${beside} -> ${target}")
    file(CREATE_LINK "${target}" "${beside}" SYMBOLIC)
endif()

# Stripped with or without --strip: the line tables of the build serve no installed program.
if(KESTREL_STRIP)
    foreach(program lib/kestrel/kestreld lib/kestrel/plugins/kestrel_files.so lib/kestrel/plugins/kestrel_sqlite.so
                    lib/kestrel/plugins/kestrel_admin.so bin/kestrelctl)
        execute_process(COMMAND "${KESTREL_STRIP}" "$ENV{DESTDIR}${prefix}/${program}" RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "Cannot strip $ENV{DESTDIR}${prefix}/${program}.")
        endif()
    endforeach()
endif()
