# Where the install puts the configuration, read when the install runs: CMAKE_INSTALL_PREFIX is then the
# prefix of this install (--prefix). The prefix /usr keeps it in /etc, any other below itself.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
    set(KESTREL_CONFIG_DIR "/etc/kestrel")
else()
    set(KESTREL_CONFIG_DIR "${prefix}/etc/kestrel")
endif()
