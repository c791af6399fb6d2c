# Runs before the install places anything: makes the folders that it would make, each of mode 0755
# whatever the umask (under 077 the unit's account could not reach the daemon, under 000 any account
# could replace a plug-in or the configuration). mkdir runs under the umask 022, so that no folder is
# open to others even for a moment, and each is then set to 0755 exactly. A folder that is there already
# is left as it is.
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")
set(missing)
foreach(folder bin sbin lib/kestrel/plugins lib/systemd/system lib/sysusers.d "${KESTREL_CONFIG_DIR}")
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${prefix}/${folder}")
    endif()
    set(path "$ENV{DESTDIR}${folder}")
    while(NOT path STREQUAL "" AND NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        list(APPEND missing "${path}")
        get_filename_component(path "${path}" DIRECTORY)
    endwhile()
endforeach()
if(missing)
    list(REMOVE_DUPLICATES missing)
    execute_process(COMMAND sh -c "umask 022 && exec mkdir -p -- \"$@\"" sh ${missing}
                    RESULT_VARIABLE made ERROR_VARIABLE why)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "Cannot make the folders of the install: ${why}")
    endif()
    file(CHMOD ${missing} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
endif()
