# Run by CPack before it builds the Debian package: puts the lintian override
# into the package's tree, where lintian looks for it. An install from source
# has no use for it, so the install rules leave it out.
set(overrides ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${CPACK_QUORVANE_LINTIAN_OVERRIDE} ${overrides}/quorvane)
