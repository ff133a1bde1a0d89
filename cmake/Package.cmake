# What `cmake --install` puts in place and `make package` (CPack) packs into
# build/qrxlnk_VERSION_ARCH.deb: the same set of files either way.
#
#   bin/                                  the programs of QRX_PROGRAMS
#   share/man/man1/NAME.1.gz              a man page per program (docs/NAME.1)
#   share/bash-completion/completions/    one completion script, under each program's name
#   share/qrxlnk/                         the JSON schemas (docs/*.schema.json)
#   share/doc/qrxlnk/                     README, the examples, copyright, changelog
include(GNUInstallDirs)

# Directories the install creates are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs are stripped when installed unless the build is a debug build:
# a release build with debug information keeps it in build/bin, where a
# developer debugs, not in the 15 MB installed copy. `cmake --install --strip`
# strips in any case.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(qrx_strip_default OFF)
else()
  set(qrx_strip_default ON)
endif()
option(QRX_INSTALL_STRIP "Strip the programs when they are installed" ${qrx_strip_default})
if(QRX_INSTALL_STRIP)
  install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
endif()
install(TARGETS ${QRX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and the changelog are installed compressed, as Debian wants them:
# gzip -9 without a name or time stamp, so that the bytes do not depend on
# when they were built.
find_program(QRX_GZIP gzip REQUIRED)
set(qrx_compressed)
function(qrx_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${QRX_GZIP} ${source} ${target}
    DEPENDS ${source} VERBATIM)
  set(qrx_compressed ${qrx_compressed} ${target} PARENT_SCOPE)
endfunction()

set(qrx_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/qrxlnk)
foreach(program ${QRX_PROGRAMS})
  qrx_gzip(${PROJECT_SOURCE_DIR}/docs/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/completion.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
    RENAME ${program})
endforeach()
qrx_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_target(qrx_compressed_docs ALL DEPENDS ${qrx_compressed})

file(GLOB qrx_schemas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.schema.json)
install(FILES ${qrx_schemas} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/qrxlnk)

install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/man/changelog.gz DESTINATION ${qrx_doc_dir})
# The README shows the example's report page.
install(FILES docs/images/example-report.png DESTINATION ${qrx_doc_dir}/docs/images)
# The guide's example as it is in the sources; its out/ folder is what a
# local run left behind.
install(DIRECTORY examples DESTINATION ${qrx_doc_dir} PATTERN out EXCLUDE)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qrxlnk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(QRX_PACKAGE_MAINTAINER "Orvanel toolchain team <toolchain@orvanel.example>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QRX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "linker for Orvanel motion-control signal processor programs")
# CPack puts the summary first, as the synopsis line.
set(CPACK_PACKAGE_DESCRIPTION "qrxlnk, the Orvanel Linker, links relocatable COFF object files (version 0
and version 1 forms) for a 16-bit, word-addressed signal processor used in
motion-control drives into one absolute executable. The memory layout comes
from a linker command file (MEMORY and SECTIONS) or from a built-in layout.
It writes a map file, a JSON report and a self-contained HTML report of the
link on request.
.
The package also holds qrxdiff, which compares two links from their JSON
reports for a person or a build server, and coff2yaml and yaml2coff, which
print a COFF file as YAML and build one back from YAML.")
include(CPack)
